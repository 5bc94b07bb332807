# SPDX-License-Identifier: GPL-3.0-or-later
# Keeps the minion's Vireo card readers on the site profile: vireoctl check says whether every
# reader holds it (exit 0), and only when one does not does vireoctl write run, which leaves
# alone the readers that hold it already. The keys file stays mode 0600 (or comes from a
# pillar through standard input: vireoctl write /etc/vireo/site.json - --all). A minion with no
# reader attached is in order (--allow-none): nothing runs.
vireo readers on the site profile:
  cmd.run:
    - name: vireoctl write --all --allow-none -- /etc/vireo/site.json /etc/vireo/keys.json
    - unless: vireoctl check --all --allow-none -- /etc/vireo/site.json /etc/vireo/keys.json

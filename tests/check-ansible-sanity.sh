#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The collection's documentation and sanity: ansible-doc renders the module (its DOCUMENTATION,
# EXAMPLES and RETURN parse), Ansible's own validate-modules (from Debian's ansible-core, with
# python3-voluptuous) finds nothing, and every ansible-test sanity test that needs nothing from
# the network passes. The others (pep8, pylint, yamllint, import, runtime-metadata,
# ansible-doc) install their tools from PyPI first, which an offline machine cannot.
#
#   check-ansible-sanity.sh <folder that holds ansible_collections>
set -euo pipefail

collections=$(realpath "$1")
export ANSIBLE_COLLECTIONS_PATH=$collections ANSIBLE_HOME=${TMPDIR:-/tmp}/vireo-ansible-$$
trap 'rm -rf "$ANSIBLE_HOME"' EXIT

doc=$(ansible-doc vireo.reader.reader_profile)
for expected in "VIREO.READER.READER_PROFILE" "- profiles" "- keys" "EXAMPLES:" "RETURN VALUES:"; do
    grep -q -F -- "$expected" <<<"$doc" || { echo "FAIL: ansible-doc shows no \"$expected\"" >&2; exit 1; }
done
ansible-doc --json vireo.reader.reader_profile >/dev/null

offline=(action-plugin-docs compile empty-init future-import-boilerplate line-endings metaclass-boilerplate no-assert
    no-basestring no-dict-iteritems no-get-exception no-illegal-filenames no-main-display no-smart-quotes
    no-unicode-literals replace-urlopen shebang symlinks use-argspec-type-path use-compat-six)
tests=()
for test in "${offline[@]}"; do tests+=(--test "$test"); done
cd "$collections/ansible_collections/vireo/reader"
validate_modules=$(/usr/bin/python3 -c 'import ansible_test, os; print(os.path.dirname(ansible_test.__file__))')/_util/controller/sanity/validate-modules
PYTHONPATH=$collections:$validate_modules /usr/bin/python3 -B "$validate_modules/validate.py" \
    --collection ansible_collections/vireo/reader plugins/modules/reader_profile.py
ansible-test sanity --local --python "$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')" \
    "${tests[@]}"
rm -rf tests/output
echo "ansible-doc, validate-modules and ${#offline[@]} sanity tests: passed"

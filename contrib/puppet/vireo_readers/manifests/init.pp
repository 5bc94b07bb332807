# SPDX-License-Identifier: GPL-3.0-or-later
# Keeps the host's Vireo card readers on the site profile: vireoctl check says whether every
# reader holds it (exit 0), and only when one does not does vireoctl write run, which leaves
# alone the readers that hold it already. Keys stay in their own file, mode 0600. A host with
# no reader attached is in order (--allow-none): nothing runs.
#
#   class { 'vireo_readers':
#     profiles => ['/etc/vireo/site.json', '/etc/vireo/keys.json'],
#   }
class vireo_readers (
  String        $vireoctl    = '/usr/bin/vireoctl',
  Array[String] $profiles    = ['/etc/vireo/profile.json'],
  Array[String] $selection   = ['--all', '--allow-none'],
  Array[String] $environment = [],
) {
  $arguments = join($profiles + $selection, ' ')

  exec { 'vireo readers on the site profile':
    command     => "${vireoctl} write ${arguments}",
    unless      => "${vireoctl} check ${arguments}",
    environment => $environment,
    logoutput   => true,
  }
}

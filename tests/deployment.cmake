# SPDX-License-Identifier: GPL-3.0-or-later
# What sites deploy with: the provisioning service and its udev rule, the Ansible collection (contrib/ansible: the module's unit tests under
# pytest on Debian's ansible-core, its documentation as ansible-doc renders it and the sanity
# tests that run offline, a fleet run with the real ansible-playbook) and the Puppet example
# with the real puppet apply. Python and Ruby cannot take the sanitized stand-in as a preload:
# the normal tree only.
if(NOT VIREOCFG_SANITIZE)
    set(VIREO_COLLECTIONS ${PROJECT_SOURCE_DIR}/contrib/ansible)
    set(VIREO_COLLECTION ${VIREO_COLLECTIONS}/ansible_collections/vireo/reader)
    add_test(NAME ansible_module_units
        COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${VIREO_COLLECTION}/tests/unit)
    add_test(NAME ansible_module_sanity
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-ansible-sanity.sh ${VIREO_COLLECTIONS})
    add_test(NAME ansible_fleet
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-ansible-fleet.sh ${PROJECT_SOURCE_DIR}
            $<TARGET_FILE:vireoctl> $<TARGET_FILE:vireo-emu> $<TARGET_FILE:hidapi_emu_preload>)
    add_test(NAME puppet_example
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-puppet-example.sh ${PROJECT_SOURCE_DIR}
            $<TARGET_FILE:vireoctl> $<TARGET_FILE:vireo-emu> $<TARGET_FILE:hidapi_emu_preload>)
    foreach(test ansible_module_units ansible_module_sanity ansible_fleet puppet_example)
        vireo_test_environment(${test} MORE "PYTHONPATH=${VIREO_COLLECTIONS}")
    endforeach()

    # Zero-touch provisioning: the service as systemd-analyze reads it, and the udev rule as
    # udevadm test applies it on a umockdev bed (in a mount namespace of its own; skipped where
    # none can be made).
    add_test(NAME provision_unit
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-provision-unit.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:vireoctl>)
    add_test(NAME provision_rule COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-provision-rule.sh ${PROJECT_SOURCE_DIR})
    set_tests_properties(provision_rule PROPERTIES SKIP_RETURN_CODE 77)
    foreach(test provision_unit provision_rule)
        vireo_test_environment(${test})
    endforeach()
endif()

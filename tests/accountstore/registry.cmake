# Tests of the registry module.
hg_add_test(test_mdl_registry SOURCES test_mdl_registry.cpp LIBS hgaccountstore hgplatform_fake_core)
# Tests of the policy values gathered for the desktop bridge.
hg_add_test(test_desktop_policy_values SOURCES test_desktop_policy_values.cpp
    LIBS hgaccountstore hgplatform_fake_core)

# Tests of hgpolicy, run as a program.
hg_add_test(test_hgpolicy SOURCES test_hgpolicy.cpp LIBS hgplatform_fake_core)
target_compile_definitions(test_hgpolicy PRIVATE HGPOLICY_PATH="$<TARGET_FILE:hgpolicy>")
add_dependencies(test_hgpolicy hgpolicy)

# The registry module over the hive store.
target_sources(hgaccountstore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mdlRegistry.cpp)
# The policy values gathered for the desktop bridge.
target_sources(hgaccountstore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DesktopPolicyValues.cpp)
target_link_libraries(hgaccountstore PUBLIC hgplatform_policy)

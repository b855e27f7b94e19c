# hgpolicy: the policy values of the registry store put into the desktops' own lockdown.
add_executable(hgpolicy ${CMAKE_CURRENT_LIST_DIR}/hgpolicy.cpp)
target_link_libraries(hgpolicy PRIVATE hgaccountstore hgplatform_policy)
install(TARGETS hgpolicy RUNTIME DESTINATION .)

# Compiles one #include per case with a target's include directories (syntax only) and checks that
# it builds, or that it fails because the header is not found: the arrows programs -> keeper and
# serverlink -> account store -> platform hold because a header against them is out of sight.
# -DCOMPILER=c++ -DDIRS=<file setting <target>_dirs> -DWORK=<scratch directory>
include(${DIRS})

# name | target | header as included | builds or missing
set(cases
    "store sees itself|hgaccountstore|\"accountstore/Text.h\"|builds"
    "store sees the platform core|hgaccountstore|\"platform/core/Files.h\"|builds"
    "store and Qt|hgaccountstore|<QString>|missing"
    "store and a program|hgaccountstore|\"console/Console.h\"|missing"
    "store and the desktop policy|hgaccountstore|\"platform/policy/DesktopPolicy.h\"|missing"
    "store and the policy bridge|hgaccountstore|\"policybridge/DesktopPolicyValues.h\"|missing"
    "store and the keeper|hgaccountstore|\"keeper/StoreAccess.h\"|missing"
    "store and the data-server client|hgaccountstore|\"serverlink/ServerSettings.h\"|missing"
    "platform core and the store|hgplatform_core|\"accountstore/Text.h\"|missing"
    "platform core and Qt|hgplatform_core|<QString>|missing"
    "desktop policy and the store|hgplatform_policy|\"accountstore/Text.h\"|missing"
    "Qt platform and the store|hgplatform_qt|\"accountstore/Text.h\"|missing"
    "bridge sees store and policy|hgpolicybridge|\"platform/policy/DesktopPolicy.h\"|builds"
    "bridge and the keeper|hgpolicybridge|\"keeper/Keeper.h\"|missing"
    "keeper sees the bridge|hgkeeper_core|\"policybridge/DesktopPolicyValues.h\"|builds"
    "keeper and Qt|hgkeeper_core|<QObject>|missing"
    "keeper and the locker|hgkeeper_core|\"sentry/Locker.h\"|missing"
    "keeper and the data-server client|hgkeeper_core|\"serverlink/ServerSettings.h\"|missing"
    "keeper sees the network edition's rows|hgkeeper_core|\"accountstore/DownloadRows.h\"|builds"
    "data-server client and the keeper|hgserverlink|\"keeper/StoreAccess.h\"|missing"
    "data-server client and the keeper's download|hgserverlink|\"keeper/KeeperDownload.h\"|missing"
    "data-server client and the locker|hgserverlink|\"sentry/Locker.h\"|missing"
    "data server and Qt|hgdataserver_core|<QObject>|missing"
    "data server and its etcd store|hgdataserver_core|\"dataserver/etcd/EtcdStore.h\"|missing"
    "data server and the keeper|hgdataserver_core|\"keeper/Keeper.h\"|missing"
    "etcd store sees the data server|hgdataserver_etcd|\"dataserver/Store.h\"|builds"
    "locker sees its windows|hgsentry_core|\"sentry/windows/lockScreen.h\"|builds"
    "locker sees the keeper's seam|hgsentry_core|\"keeper/StoreAccess.h\"|builds"
    "locker and the console|hgsentry_core|\"console/Console.h\"|missing"
    "console and the locker|hgconsole_core|\"sentry/Locker.h\"|missing"
    "hgusers and Qt|hgusers_core|<QString>|missing"
    "hgusers and the console|hgusers_core|\"console/Console.h\"|missing"
    "tool conventions and hgusers|hgtoolcli|\"tools/hgusers/ClassList.h\"|missing"
)

file(MAKE_DIRECTORY ${WORK})
set(failures 0)
set(index 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 target)
    list(GET fields 2 header)
    list(GET fields 3 expected)
    math(EXPR index "${index} + 1")
    set(probe ${WORK}/probe${index}.cpp)
    file(WRITE ${probe} "#include ${header}\n")
    set(flags "")
    foreach(dir IN LISTS ${target}_dirs)
        list(APPEND flags "-I${dir}")
    endforeach()
    execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${probe}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" bare "${header}")
    if(result EQUAL 0)
        set(outcome builds)
    elseif(output MATCHES "${bare}: No such file or directory|'${bare}' file not found")
        set(outcome missing)
    else()
        set(outcome "fails otherwise:\n${output}")
    endif()
    if(outcome STREQUAL expected)
        message(STATUS "ok: ${name} (${target}: #include ${header} ${expected})")
    else()
        message(SEND_ERROR "${name}: ${target}: #include ${header} should be ${expected}, "
                           "is ${outcome}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} include case(s) against the layering")
endif()

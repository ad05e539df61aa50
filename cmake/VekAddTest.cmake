# vek_add_test(NAME name KIND GTEST|QTEST|INTEGRATION SOURCES ... [LIBS ...] [RESOURCE_LOCK lock]
#              [TIMEOUT seconds] [ENVIRONMENT VAR=value ...] [FIXTURES fixture ...]
#              [LABELS label ...] [NO_PROXY])
#
# GTEST and INTEGRATION targets are GoogleTest programs whose cases ctest discovers one by one;
# INTEGRATION cases get a time-out (default 120 s). QTEST targets are one QTest program each,
# run offscreen. FIXTURES names ctest fixtures the cases require. LABELS gives
# the ctest label (one for GoogleTest programs; INTEGRATION cases have "integration" unless told
# otherwise). NO_PROXY points the environment's proxy variables (http_proxy, HTTP_PROXY,
# https_proxy, ALL_PROXY) at a dead port, so that a request that would go through them fails:
# only a proxy the test names itself may carry one.
# The environment every test runs with under the sanitizers.
set(VEK_SANITIZER_ENVIRONMENT "")
if(VEK_SANITIZE)
    set(vek_asan_options "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1")
    set(vek_ubsan_options "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    # The leak checker of g++ 12 cannot get through the exit of a program whose embedded
    # Firebird engine ran ("Tracer caught signal 11" on the thread-local blocks of the libraries
    # the engine loads), and most programs here run one, in the module or beside it: no program's
    # thread-local storage is scanned. Memory held there only can then show as a leak (the
    # suppressions name the libraries that keep such state), never hide one.
    set(vek_lsan_options
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/.ci/lsan.supp:print_suppressions=0:use_tls=0")
    set(VEK_SANITIZER_ENVIRONMENT ${vek_asan_options} ${vek_ubsan_options} ${vek_lsan_options})
endif()

function(vek_add_test)
    cmake_parse_arguments(PARSE_ARGV 0 arg "NO_PROXY" "NAME;KIND;TIMEOUT;RESOURCE_LOCK"
        "SOURCES;LIBS;ENVIRONMENT;FIXTURES;LABELS")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "vek_add_test: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT arg_NAME OR NOT arg_SOURCES)
        message(FATAL_ERROR "vek_add_test: NAME and SOURCES are required")
    endif()

    add_executable(${arg_NAME} ${arg_SOURCES})
    target_link_libraries(${arg_NAME} PRIVATE ${arg_LIBS})
    target_include_directories(${arg_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    set_target_properties(${arg_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

    set(environment ${arg_ENVIRONMENT} ${VEK_SANITIZER_ENVIRONMENT})
    if(arg_NO_PROXY)
        list(APPEND environment http_proxy=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9
            https_proxy=http://127.0.0.1:9 ALL_PROXY=http://127.0.0.1:9)
    endif()
    list(APPEND environment ${VEK_FIREBIRD_TEST_ENVIRONMENT})

    if(arg_KIND STREQUAL "GTEST" OR arg_KIND STREQUAL "INTEGRATION")
        target_link_libraries(${arg_NAME} PRIVATE GTest::gmock GTest::gtest)
        # gtest_discover_tests keeps only the first variable of an ENVIRONMENT list, so the
        # cases run through "cmake -E env" with all of them (discovery included).
        set(properties "")
        # The cross build's emulator (wine) then runs after "env", which replaces it.
        if(environment)
            set(emulator ${CMAKE_COMMAND} -E env ${environment} ${CMAKE_CROSSCOMPILING_EMULATOR})
            set_target_properties(${arg_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
        endif()
        if(arg_KIND STREQUAL "INTEGRATION")
            if(NOT arg_TIMEOUT)
                set(arg_TIMEOUT 120)
            endif()
            list(APPEND properties TIMEOUT ${arg_TIMEOUT})
            if(NOT arg_LABELS)
                set(arg_LABELS integration)
            endif()
        elseif(arg_TIMEOUT)
            list(APPEND properties TIMEOUT ${arg_TIMEOUT})
        endif()
        # One label: the discovered cases take their properties as a flat list.
        if(arg_LABELS)
            list(LENGTH arg_LABELS count)
            if(count GREATER 1)
                message(FATAL_ERROR "vek_add_test: ${arg_NAME}: one label for GoogleTest programs")
            endif()
            list(APPEND properties LABELS ${arg_LABELS})
        endif()
        if(arg_FIXTURES)
            list(APPEND properties FIXTURES_REQUIRED "${arg_FIXTURES}")
        endif()
        if(arg_RESOURCE_LOCK)
            list(APPEND properties RESOURCE_LOCK ${arg_RESOURCE_LOCK})
        endif()
        # Under wine the first listing also makes the wine prefix: seconds, not the default 5.
        set(discovery_timeout 5)
        if(CMAKE_CROSSCOMPILING)
            set(discovery_timeout 120)
        endif()
        gtest_discover_tests(${arg_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${discovery_timeout}
            NO_PRETTY_VALUES PROPERTIES ${properties})
    elseif(arg_KIND STREQUAL "QTEST")
        target_link_libraries(${arg_NAME} PRIVATE Qt6::Test)
        set_target_properties(${arg_NAME} PROPERTIES AUTOMOC ON)
        add_test(NAME ${arg_NAME} COMMAND ${arg_NAME})
        if(NOT arg_TIMEOUT)
            set(arg_TIMEOUT 120)
        endif()
        set_tests_properties(${arg_NAME} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${environment}" TIMEOUT ${arg_TIMEOUT})
        if(arg_FIXTURES)
            set_tests_properties(${arg_NAME} PROPERTIES FIXTURES_REQUIRED "${arg_FIXTURES}")
        endif()
        if(arg_LABELS)
            set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
        endif()
    else()
        message(FATAL_ERROR "vek_add_test: KIND must be GTEST, QTEST or INTEGRATION, not '${arg_KIND}'")
    endif()
endfunction()

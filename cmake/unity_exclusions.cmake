# Sources that are compiled on their own in unity builds: their file-local names clash with those
# of another source of the same target. scripts/check-unity finds them and adds them here.
function(qbd_no_unity directory file)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/${file}
    DIRECTORY ${PROJECT_SOURCE_DIR}/${directory} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

qbd_no_unity(common common/str_compare.cpp)
qbd_no_unity(common common/tests/date_parser_test.cpp)
qbd_no_unity(common common/tests/strtod_test.cpp)
qbd_no_unity(controller controller/ConfigEditor.cpp)
qbd_no_unity(identity identity/tests/frontegg_tenant_admin_test.cpp)
qbd_no_unity(peers/plandeck-server peers/plandeck-server/tests/session_test.cpp)
qbd_no_unity(platform/qbfc platform/qbfc/document_loader.cpp)
qbd_no_unity(platform/qbfc platform/qbfc/tests/generator_test.cpp)
qbd_no_unity(proxy proxy/tests/proxy_protocol_end_to_end_test.cpp)
qbd_no_unity(proxy proxy/tests/qb_importer_test.cpp)
qbd_no_unity(proxy proxy/tests/result_queue_test.cpp)
qbd_no_unity(system system/tests/logger_test.cpp)
qbd_no_unity(webclient webclient/tests/error_handling_retrier_test.cpp)
qbd_no_unity(xml xml/StaxStringMan.cpp)
qbd_no_unity(common common/tests/math_test.cpp)
qbd_no_unity(common common/tests/printf_options_test.cpp)
qbd_no_unity(controller controller/SignInDialog.cpp)
qbd_no_unity(peers/plandeck-server peers/plandeck-server/tests/executable_test.cpp)
qbd_no_unity(platform/qbfc platform/qbfc/company_writer.cpp)
qbd_no_unity(proxy proxy/tests/import_driver_test.cpp)
qbd_no_unity(webclient webclient/tests/command_result_test.cpp)
qbd_no_unity(xml xml/StaxNavigation.cpp)
qbd_no_unity(controller controller/EnterCredentialsDialog.cpp)
qbd_no_unity(platform/qbfc platform/qbfc/simulation.cpp)
qbd_no_unity(xml xml/StaxWriter.cpp)

# The COM support library leaves hooks to the program that links it: each of its sources must
# stay an object of its own, so that a program that does not use a hook's caller links without it.
set_target_properties(platform_com PROPERTIES UNITY_BUILD OFF)

# The shared test main must stay an object of its own: the controller's tests bring their own main
# and take only the shared support from this library.
if(TARGET qbd_test_main)
  set_target_properties(qbd_test_main PROPERTIES UNITY_BUILD OFF)
endif()
qbd_no_unity(identity identity/tests/frontegg_reply_safety_test.cpp)
qbd_no_unity(controller controller/tests/fake_system_tray.cpp)
qbd_no_unity(system system/overlapped_io.cpp)

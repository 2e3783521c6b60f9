# The browser build: the site built with emscripten, the WebAssembly core
# against the recorder's cells under node, and the page in headless Chromium
# driven by the npm packages tests/web/package-lock.json pins (run-tests.sh
# installs them). Registered only where all of these are installed.
set(pw_web_tests ${PROJECT_SOURCE_DIR}/tests/web)
if(PW_EMCMAKE AND PW_NODE AND PW_CHROMIUM AND EXISTS ${pw_web_tests}/node_modules/puppeteer-core)
  set(pw_web_build ${CMAKE_BINARY_DIR}/web)
  add_test(NAME web_site_build COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-web.sh ${pw_web_build})
  set_tests_properties(web_site_build PROPERTIES LABELS e2e FIXTURES_SETUP web_site TIMEOUT 1200)

  foreach(part core_cells page playback player single_file)
    add_test(NAME web_${part} COMMAND ${PW_NODE} --test --test-reporter=spec ${pw_web_tests}/${part}.test.mjs
             WORKING_DIRECTORY ${pw_web_tests})
    set_tests_properties(web_${part} PROPERTIES LABELS e2e FIXTURES_REQUIRED web_site TIMEOUT 600
      ENVIRONMENT "PW_SITE=${pw_web_build}/site;PW_RECORD=$<TARGET_FILE:paintitwarm-record>;PW_SOURCE_DIR=${PROJECT_SOURCE_DIR};PW_CHROMIUM=${PW_CHROMIUM}")
  endforeach()
else()
  add_test(NAME web_e2e_skipped
           COMMAND sh -c "echo 'SKIPPED: the browser tests need emscripten, node, chromium and tests/web/node_modules (scripts/run-tests.sh installs them)'; exit 77")
  set_tests_properties(web_e2e_skipped PROPERTIES LABELS e2e SKIP_RETURN_CODE 77)
endif()

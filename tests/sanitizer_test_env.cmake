# Read by CTest after the discovered tests: a test whose child process ends
# with SIGSEGV on purpose leaves that signal to the program's own crash
# handler, so AddressSanitizer must not take it over.
set_tests_properties("LoggingProcess.FatalSignalIsRecordedWithSignalSafeWrites"
  PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::handle_segv=0")

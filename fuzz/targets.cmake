# The fuzz targets: each is <name>.cpp here with its seed corpus in corpus/<name>/.
set(FUZZ_TARGETS
  parse_tool_output_fuzzer
  device_line_fuzzer
  version_file_fuzzer
  version_compare_fuzzer
  dfu_suffix_fuzzer
)

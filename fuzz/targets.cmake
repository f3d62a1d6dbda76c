# SPDX-License-Identifier: MIT
# The fuzz targets, named once: NAME_fuzzer is built from NAME_fuzzer.cpp
# with its seeds in corpus/NAME, for libFuzzer by the fuzz preset and as a
# replay of the seeds by every test run. Two go through the file system; two
# work in memory, on the scanner and the edit planner, line by line, so
# short inputs reach all they can reach and run many more a second: their
# runs take the options named beside them.
set(VARNHOLT_FUZZ_TARGETS read write lookup edit)
set(VARNHOLT_FUZZ_OPTIONS_lookup -max_len=1024)
set(VARNHOLT_FUZZ_OPTIONS_edit -max_len=1024)

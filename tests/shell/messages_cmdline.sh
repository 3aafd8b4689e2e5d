#!/usr/bin/env bash
# The long forms --help and --version answer exactly as -help and -version,
# with status 0, and end the run before the options after them.
. "$(dirname "$0")/common.bash"

usage=$("$bin" -help; echo x)
version=$("$bin" -version; echo x)
check_run "--help" 0 "${usage%x}" "" --help -nonsense
check_run "--version" 0 "${version%x}" "" -16 --version -nonsense

finish

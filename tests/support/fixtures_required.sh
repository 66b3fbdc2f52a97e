# SPDX-License-Identifier: MIT
# fixtures_required: true where a missing fixtures folder is an error rather than a reason to
# skip: TARN_REQUIRE_FIXTURES=1, or CI set to anything but empty, false or 0 (CI's runner sets
# CI=true). tests/support/storage_test_support.cpp reads the same two variables.
fixtures_required() {
  case "${TARN_REQUIRE_FIXTURES:-}" in
    1 | true | yes) return 0 ;;
    0 | false | no) return 1 ;;
  esac
  case "${CI:-}" in
    "" | false | 0) return 1 ;;
    *) return 0 ;;
  esac
}

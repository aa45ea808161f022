# --verbose: at the end, what the program touched that the PC does not model, on stderr. appform uses
# only what is modelled, so its report is empty; the option is in the usage line and in --help.
source "$(dirname "$0")/lib.bash"

set +e
"$APPFORM" --display=none --verbose --keys='<Up><Enter>' >out.txt 2>err.txt; code=$?
set -e
expect_eq "$code" 0 "exit code with --verbose"
expect_eq "$(head -n 1 out.txt)" "VyO appform - the application form of the Veylan Order" "credit line"
if grep -q 'not modelled' err.txt; then fail "appform touched what is not modelled: $(cat err.txt)"; fi
"$APPFORM" --help | grep -q -- '--verbose' || fail "--help does not document --verbose"
set +e
"$APPFORM" --verbose=yes >out.txt 2>err.txt; code=$?
set -e
expect_eq "$code" 2 "exit code of --verbose=yes"
echo "verbose: ok"

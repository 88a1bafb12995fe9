#!/usr/bin/env bash
# Posts one small job with each control a case names and compares the tapes
# of every run, its exit code and its warning and error lines with the files
# under <case>/expected/<control>/. A case folder holds:
#   about      what the job shows, and what a tape must do for it
#   job.cut    the cutfile (ASCII layout)
#   controls   the controls to post with, one a line
#   control.opt  optional: an option file posted in place of the control,
#              with @CONTROL@ standing for the control's name
# With KELVARON_UPDATE=1 the expected files are rewritten from the runs:
#   KELVARON_UPDATE=1 ctest --test-dir build -R state
# then check them with git diff before committing them.
set -u
exe=$1
case_dir=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
update=${KELVARON_UPDATE:-0}
fail=0
while IFS= read -r control || [ -n "$control" ]; do
  [ -n "$control" ] || continue
  run="$tmp/$control"
  mkdir -p "$run/home" "$run/out"
  cp "$case_dir/job.cut" "$run/out/job.cut"
  name=$control
  if [ -f "$case_dir/control.opt" ]; then
    sed "s/@CONTROL@/$control/g" "$case_dir/control.opt" > "$run/out/job.opt"
    name=job
  fi
  ( cd "$run/out" && env -u KELVARON -u QLOR_ASSERT HOME="$run/home" LC_ALL=C TZ=UTC \
      SOURCE_DATE_EPOCH=1767225600 KELVARON_USER=tester \
      timeout 60 "$exe" "$name" job.cut < "$case_dir/../stdin" > /dev/null 2> "$run/stderr" )
  echo $? > "$run/out/exit"
  grep -E '^(Error|Warning)' "$run/stderr" > "$run/out/messages" || rm -f "$run/out/messages"
  # The print and setup files are guarded elsewhere; the tapes are the case.
  rm -f "$run/out/job.cut" "$run/out/job.opt" "$run/out/"*.prt "$run/out/"*.inf "$run/out/"*.kelvaron-set
  exp="$case_dir/expected/$control"
  if [ "$update" = 1 ]; then
    rm -rf "$exp"; mkdir -p "$exp"; cp -R "$run/out/." "$exp/"
    continue
  fi
  if ! diff -r "$exp" "$run/out" > "$run/diff" 2>&1; then
    echo "$control: output differs (expected, actual):"; head -40 "$run/diff"; fail=1
  fi
done < "$case_dir/controls"
[ "$update" = 1 ] && echo "$(basename "$case_dir"): expected files rewritten"
exit $fail

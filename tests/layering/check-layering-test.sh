#!/usr/bin/env bash
# The layering check catches faults planted in a small tree of our own, lets
# the allowed includes through, follows the table of cmake/layers.txt, and
# passes the real tree; the build's check of each library's links against the
# same table fails on a link against it.
# Usage: check-layering-test.sh <repository root>
set -uo pipefail
root=$1
check="$root/scripts/check-layering"
# The system's Python when there is one: a version manager's shim on PATH
# costs seconds at each of the many runs below.
python=$(command -v /usr/bin/python3 || command -v python3)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
failures=0

# A tree with one file per layer, each including only what it may, and the
# real table of layers.
make_tree() {
  rm -rf "$fake"/*
  mkdir -p "$fake"/{cmake,platform/ui,platform/foundation,imkit,voice,app/base,services,app/screens,emoji,im,chat,feed,news,app/shell}
  mkdir -p "$fake"/{tests/services,tests/im,tests/support,tests/kitsupport,tests/appsupport,tests/fuzz,bench/stores,tools/gen}
  cp "$root/cmake/layers.txt" "$fake/cmake/layers.txt"
  : > "$fake/platform/ui/View.h"
  : > "$fake/platform/ui/Image.h"
  printf '#include "platform/ui/View.h"\n' > "$fake/platform/foundation/Values.h"
  printf '#include "platform/foundation/Values.h"\n' > "$fake/imkit/Kit.h"
  printf '#include "platform/foundation/Values.h"\n' > "$fake/voice/Clip.h"
  printf '#include "platform/ui/Image.h"\n#include <QImage>\n' > "$fake/app/base/globinfo.h"
  printf '#include "Client.h"\n#include "app/base/globinfo.h"\n' > "$fake/services/Client.cpp"
  : > "$fake/services/Client.h"
  printf '#include "services/Client.h"\n#include "platform/ui/View.h"\n' > "$fake/app/screens/Base.h"
  printf '#include "app/screens/Base.h"\n#include "imkit/Kit.h"\n#include "voice/Clip.h"\n' > "$fake/im/Talk.h"
  printf '#include "app/screens/Base.h"\n' > "$fake/emoji/Rich.h"
  printf '#include "im/Talk.h"\n#include "emoji/Rich.h"\n' > "$fake/chat/Chat.h"
  printf '#include "chat/Chat.h"\n#include "im/Talk.h"\n' > "$fake/feed/Feed.h"
  : > "$fake/news/News.h"
  printf '#include "feed/Feed.h"\n#include "news/News.h"\n' > "$fake/app/shell/Tabs.h"
  printf '#include "app/shell/Tabs.h"\n' > "$fake/app/main.cpp"
  printf '#include "platform/ui/View.h"\n' > "$fake/tests/support/AppTest.h"
  printf '#include "imkit/Kit.h"\n#include "tests/support/AppTest.h"\n' > "$fake/tests/kitsupport/KitTest.h"
  printf '#include "app/screens/Base.h"\n#include "tests/support/AppTest.h"\n' > "$fake/tests/appsupport/SignIn.h"
  printf '#include "services/Client.h"\n#include "tests/support/AppTest.h"\n' > "$fake/tests/services/ClientTest.cpp"
  : > "$fake/tests/services/Helper.h"
  printf '#include "tests/im/Helper.h"\n#include "tests/appsupport/SignIn.h"\n#include "app/shell/Tabs.h"\n' \
    > "$fake/tests/im/TalkTest.cpp"
  : > "$fake/tests/im/Helper.h"
  printf '#include "services/Client.h"\n#include "tests/kitsupport/KitTest.h"\n' > "$fake/tests/fuzz/fuzz_client.cpp"
  printf '#include "services/Client.h"\n#include "tests/support/AppTest.h"\n' > "$fake/bench/stores/Bench.cpp"
  printf '#include <cstdio>\n' > "$fake/tools/gen/gen.cpp"
}

run_check() { "$python" "$check" --root "$fake" 2>&1; }

# expect pass|fail <file> <line to add> [part of the message]: the file (made
# when missing) gets the line; the check passes, or fails naming the file.
expect() {
  local want=$1 file=$2 line=$3 message=${4:-}
  make_tree
  mkdir -p "$(dirname "$fake/$file")"
  printf '%s\n' "$line" >> "$fake/$file"
  local output status
  output=$(run_check); status=$?
  if [ "$want" = pass ] && [ $status -ne 0 ]; then
    echo "FAIL: $file with '$line' should pass:"; echo "$output"; failures=$((failures + 1))
  elif [ "$want" = fail ] && { [ $status -eq 0 ] || ! grep -qF -- "$file:" <<<"$output" || ! grep -qF -- "$message" <<<"$output"; }; then
    echo "FAIL: $file with '$line' should fail with '$message':"; echo "$output"; failures=$((failures + 1))
  fi
}

# The tree as made passes.
expect pass services/Client.cpp ''

# Includes against the order of the layers.
expect fail platform/ui/View.h '#include "services/Client.h"' 'platform/ may not include from services/'
expect fail imkit/Kit.h '#include "app/base/globinfo.h"' 'imkit/ may not include from app/base/'
expect fail imkit/Kit.h '#include "voice/Clip.h"' 'imkit/ may not use voice/'
expect fail app/base/globinfo.h '#include "services/Client.h"' 'app/base/ may not include from services/'
expect fail services/Client.cpp '#include "app/screens/Base.h"' 'services/ may not include from app/screens/'
expect fail app/screens/Base.h '#include "im/Talk.h"' 'app/screens/ may not include from im/'
expect fail im/Talk.h '#include "chat/Chat.h"' 'im/ may not use chat/'
expect fail news/News.h '#include "feed/Feed.h"' 'news/ may not use feed/'
expect fail chat/Chat.h '#include "app/shell/Tabs.h"' 'chat/ may not include from app/shell/'
expect fail emoji/Rich.h '#include "chat/Chat.h"' 'emoji/ may not include from chat/'
expect pass chat/Chat.h '#include "im/Talk.h"'
expect pass im/Talk.h '#include "emoji/Rich.h"'
expect pass feed/Feed.h '#include "platform/ui/View.h"'
expect pass app/main.cpp '#include "chat/Chat.h"'

# Paths: plain, from the root, normalised before they are judged.
expect fail services/Client.cpp '#include "globinfo.h"' 'a bare name is only for a header in the same folder'
expect fail services/Client.cpp '#include "../app/base/globinfo.h"' 'a path outside the repository'
expect fail services/Client.cpp '#include "services/../chat/Chat.h"' 'services/ may not include from chat/'
expect fail services/Client.cpp '#include "services/../chat/Chat.h"' 'not a plain path'
expect fail im/Talk.h '#include "app/screens/../shell/Tabs.h"' 'im/ may not include from app/shell/'
expect fail im/Talk.h '#include "./emoji/Rich.h"' 'not a plain path'
expect fail services/Client.cpp '#include <app/screens/Base.h>' 'services/ may not include from app/screens/'

# No widget below the screens.
expect fail app/base/globinfo.h '#include "platform/ui/View.h"' 'app/base/ holds no widget'
expect fail services/Client.h '#include <QWidget>' 'services/ holds no widget'

# A source in a folder the check does not know.
expect fail extras/Thing.cpp '' 'extras/ is not a folder of cmake/layers.txt'
expect fail app/helpers/Glue.cpp '' 'app/helpers/ is not a library folder'
expect fail tests/whatever/SomeTest.cpp '' 'tests/whatever/ tests no library'
expect fail tests/Loose.cpp '' 'a source directly in tests/'
expect fail bench/Loose.cpp '' 'a source directly in bench/'
expect pass platform/ui/newpart/Widget.h '#include "platform/foundation/Values.h"'
expect pass app/Other.cpp '#include "app/shell/Tabs.h"'

# Tests, benchmarks and tools.
expect fail tests/services/ClientTest.cpp '#include "tests/im/Helper.h"' 'of another test, benchmark or tool folder'
expect fail tests/services/ClientTest.cpp '#include "tests/app_shell/Other.h"' 'not a path from the repository root'
expect pass tests/services/ClientTest.cpp '#include "tests/services/Helper.h"'
expect pass tests/services/ClientTest.cpp '#include "tests/kitsupport/KitTest.h"'
expect fail tests/services/ClientTest.cpp '#include "tests/appsupport/SignIn.h"' 'tests/services/ stands below tests/appsupport/'
expect fail tests/support/AppTest.h '#include "services/Client.h"' 'tests/support/ stands on platform/ and below only'
expect fail tests/support/AppTest.h '#include "tests/kitsupport/KitTest.h"' 'tests/support/ stands below tests/kitsupport/'
expect fail tests/kitsupport/KitTest.h '#include "app/base/globinfo.h"' 'tests/kitsupport/ stands on imkit/ and below only'
expect fail tests/appsupport/SignIn.h '#include "im/Talk.h"' 'tests/appsupport/ stands on app/screens/ and below only'
expect pass tests/fuzz/fuzz_client.cpp '#include "app/shell/Tabs.h"'
expect fail tests/fuzz/fuzz_client.cpp '#include "tests/im/Helper.h"' 'of another test, benchmark or tool folder'
expect pass bench/stores/Bench.cpp '#include "tests/appsupport/SignIn.h"'
expect fail services/Client.cpp '#include "tests/support/AppTest.h"' 'services/ is a library and includes no file of tests/'
expect fail tools/gen/gen.cpp '#include "app/base/globinfo.h"' 'a program under tools/ is built on its own'

# The ranks and needs come from the table: a new need lets the include
# through, a folder moved up the table turns an include into a fault.
make_tree
printf '#include "chat/Chat.h"\n' >> "$fake/im/Talk.h"
sed -i 's/^im \(.*\) familyschool news$/im \1 familyschool news chat/' "$fake/cmake/layers.txt"
output=$(run_check) || { echo "FAIL: a need added to the table is not followed:"; echo "$output"; failures=$((failures + 1)); }
make_tree
sed -i 's/^emoji\( *\)emoji\( *\)5/emoji\1emoji\2 7/' "$fake/cmake/layers.txt"
output=$(run_check)
grep -qF 'chat/ may not include from emoji/' <<<"$output" \
  || { echo "FAIL: a rank changed in the table is not followed:"; echo "$output"; failures=$((failures + 1)); }

# Files named on the command line are the only ones checked.
make_tree
printf '#include "chat/Chat.h"\n' >> "$fake/im/Talk.h"
(cd "$fake" && "$python" "$check" --root "$fake" services/Client.cpp >/dev/null 2>&1) \
  || { echo "FAIL: a file list checks other files"; failures=$((failures + 1)); }

# The build checks each library's links against the same table.
make_tree
cat > "$fake/links.cmake" <<EOF
cmake_minimum_required(VERSION 3.25)
include("$root/cmake/VariZidu.cmake")
vz_read_layers(folders)
vz_check_deps(\${library} \${deps})
EOF
links() { cmake -DPROJECT_SOURCE_DIR="$fake" -Dlibrary="$1" -Ddeps="$2" -P "$fake/links.cmake" 2>&1; }
output=$(links chat "app_screens;emoji;im;familyschool;news;voice") \
  || { echo "FAIL: allowed links fail the build:"; echo "$output"; failures=$((failures + 1)); }
output=$(links albums "familyschool;Qt6::Widgets;voice") \
  || { echo "FAIL: a link along the closed needs fails the build:"; echo "$output"; failures=$((failures + 1)); }
for bad in "im chat" "services app_screens" "emoji familyschool"; do
  set -- $bad
  if output=$(links "$1" "$2") || ! grep -qF "$1 (rank" <<<"$output"; then
    echo "FAIL: $1 linking $2 passes the build:"; echo "$output"; failures=$((failures + 1))
  fi
done

# The real tree passes.
"$python" "$check" --root "$root" || { echo "FAIL: the repository has faults against the layer order"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "check-layering: all cases as expected"
exit $((failures > 0))

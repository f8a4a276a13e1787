#!/usr/bin/env bash
# The layering check catches includes planted in a small tree of our own,
# lets the allowed ones through, and passes the real tree.
# Usage: check-layering-test.sh <repository root>
set -uo pipefail
root=$1
check="$root/scripts/check-layering"
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
failures=0

# A tree with one file per layer, each including only what it may.
make_tree() {
  rm -rf "$fake"/*
  mkdir -p "$fake"/{platform/ui,platform/foundation,imkit,voice,app/base,services,app/screens,emoji,im,chat,feed,news,app/shell,tests/services,tests/support}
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
  : > "$fake/tests/support/AppTest.h"
  printf '#include "services/Client.h"\n#include "tests/support/AppTest.h"\n' > "$fake/tests/services/ClientTest.cpp"
}

expect() { # expect pass|fail <file> <include line> [part of the message]
  local want=$1 file=$2 line=$3 message=${4:-}
  make_tree
  printf '%s\n' "$line" >> "$fake/$file"
  local output status
  output=$(python3 "$check" --root "$fake" 2>&1); status=$?
  if [ "$want" = pass ] && [ $status -ne 0 ]; then
    echo "FAIL: $file with '$line' should pass:"; echo "$output"; failures=$((failures + 1))
  elif [ "$want" = fail ] && { [ $status -eq 0 ] || ! grep -qF -- "$file:" <<<"$output" || ! grep -qF -- "$message" <<<"$output"; }; then
    echo "FAIL: $file with '$line' should fail with '$message':"; echo "$output"; failures=$((failures + 1))
  fi
}

expect pass services/Client.cpp ''
expect fail platform/ui/View.h '#include "services/Client.h"' 'platform/ may not include from services/'
expect fail imkit/Kit.h '#include "app/base/globinfo.h"' 'imkit/ may not include from app/base/'
expect fail imkit/Kit.h '#include "voice/Clip.h"' 'imkit/ may not include from voice/'
expect fail app/base/globinfo.h '#include "services/Client.h"' 'app/base/ may not include from services/'
expect fail services/Client.cpp '#include "app/screens/Base.h"' 'services/ may not include from app/screens/'
expect fail app/screens/Base.h '#include "im/Talk.h"' 'app/screens/ may not include from im/'
expect fail im/Talk.h '#include "chat/Chat.h"' 'feature folder im/ may not use chat/'
expect fail news/News.h '#include "feed/Feed.h"' 'feature folder news/ may not use feed/'
expect fail chat/Chat.h '#include "app/shell/Tabs.h"' 'chat/ may not include from app/shell/'
expect fail services/Client.cpp '#include "globinfo.h"' 'a bare name is only for a header in the same folder'
expect fail services/Client.cpp '#include "../app/base/globinfo.h"' 'not a path from the repository root'
expect fail app/base/globinfo.h '#include "platform/ui/View.h"' 'app/base/ holds no widget'
expect fail services/Client.h '#include <QWidget>' 'services/ holds no widget'
expect fail tests/services/ClientTest.cpp '#include "tests/app_shell/Other.h"' 'not a path from the repository root'
expect pass chat/Chat.h '#include "im/Talk.h"'
expect pass im/Talk.h '#include "emoji/Rich.h"'
expect fail emoji/Rich.h '#include "chat/Chat.h"' 'emoji/ may not include from chat/'
expect pass feed/Feed.h '#include "platform/ui/View.h"'
expect pass app/main.cpp '#include "chat/Chat.h"'

# A planted file of another test folder is caught too.
make_tree
mkdir -p "$fake/tests/im" && : > "$fake/tests/im/Helper.h"
printf '#include "tests/im/Helper.h"\n' >> "$fake/tests/services/ClientTest.cpp"
if python3 "$check" --root "$fake" >/dev/null 2>&1; then
  echo "FAIL: one test folder including another passes"; failures=$((failures + 1))
fi

# Files named on the command line are the only ones checked.
make_tree
printf '#include "chat/Chat.h"\n' >> "$fake/im/Talk.h"
(cd "$fake" && python3 "$check" --root "$fake" services/Client.cpp >/dev/null 2>&1) \
  || { echo "FAIL: a file list checks other files"; failures=$((failures + 1)); }

# The real tree passes.
python3 "$check" --root "$root" || { echo "FAIL: the repository has includes against the layer order"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "check-layering: all cases as expected"
exit $((failures > 0))

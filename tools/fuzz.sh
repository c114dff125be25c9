#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short fixed
# time: tools/fuzz.sh [seconds] (default 30). The seed corpora in fuzz/corpus
# are copied, so the run leaves the tree as it was.
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
mkdir -p "$out"

clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DBOOST_SPIRIT_THREADSAFE -I"$root" \
  "$root/fuzz/json_parse_fuzz.cpp" "$root/bus/json/json_parse.cpp" "$root/bus/json/json_string.cpp" \
  -lboost_thread -o "$out/json_parse_fuzz"

# The configuration records' readers and writers, over the JSON reader.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DBOOST_SPIRIT_THREADSAFE -I"$root" \
  "$root/fuzz/conf_records_fuzz.cpp" "$root/bus/json/json_parse.cpp" "$root/bus/json/json_string.cpp" \
  "$root/common/brenmar_conf.cpp" "$root/common/kestin_conf.cpp" "$root/common/system_conf.cpp" \
  "$root/common/user_profile.cpp" "$root/common/run_status.cpp" "$root/common/cube_item.cpp" \
  "$root/common/cube_conf.cpp" "$root/common/game_account.cpp" "$root/common/conf_json_text.cpp" \
  "$root/common/install_folders.cpp" "$root/common/str_utls.cpp" "$root/common/scan_ints.cpp" \
  "$root/platform/text.cpp" "$root/platform/paths.cpp" \
  -lboost_thread -lboost_filesystem -o "$out/conf_records_fuzz"

# The cloud client's reply reader, over the JSON reader and the records.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DBOOST_SPIRIT_THREADSAFE -DNIMBRA_API= -DCONTEXT_API= -I"$root" \
  "$root/fuzz/remote_call_fuzz.cpp" "$root/cloud/remote_call.cpp" \
  "$root/bus/json/json_parse.cpp" "$root/bus/json/json_string.cpp" \
  "$root/common/cube_item.cpp" "$root/common/user_profile.cpp" "$root/common/conf_json_text.cpp" \
  "$root/common/str_utls.cpp" "$root/common/scan_ints.cpp" "$root/platform/text.cpp" \
  "$root/platform/function_name.cpp" "$root/platform/debug_output.cpp" "$root/platform/paths.cpp" \
  "$root/platform/context/xlogger.cpp" "$root/platform/context/logger.cpp" \
  "$root/platform/context/log_formatters.cpp" "$root/platform/context/log_destinations.cpp" \
  -lboost_thread -o "$out/remote_call_fuzz"

# The window-message layer's frames, window lists and copy-data texts.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root" \
  "$root/fuzz/window_messages_fuzz.cpp" "$root/platform/winmsg/message_frame.cpp" \
  "$root/platform/winmsg/window_list.cpp" "$root/platform/winmsg/copy_data_text.cpp" \
  "$root/platform/text.cpp" "$root/platform/paths.cpp" -o "$out/window_messages_fuzz"

# The skins' picture reading and key-colour cutting, over GdkPixbuf and Cairo.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root" \
  $(pkg-config --cflags cairo pangocairo gdk-pixbuf-2.0) \
  "$root/fuzz/skin_image_fuzz.cpp" "$root/platform/gfx/image.cpp" "$root/platform/gfx/region.cpp" \
  "$root/platform/gfx/canvas.cpp" "$root/platform/gfx/font.cpp" "$root/platform/text.cpp" "$root/platform/paths.cpp" \
  "$root/platform/debug_output.cpp" \
  $(pkg-config --libs cairo pangocairo gdk-pixbuf-2.0) -o "$out/skin_image_fuzz"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # run TARGET CORPUS
  mkdir -p "$work/$2"
  cp -r "$root/fuzz/corpus/$2/." "$work/$2/"
  "$out/$1" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -artifact_prefix="$out/" "$work/$2" 2>"$work/log" || { tail -50 "$work/log"; exit 1; }
  tail -1 "$work/log"
}
run json_parse_fuzz json_parse
run conf_records_fuzz json_parse
run remote_call_fuzz remote_call
run window_messages_fuzz window_messages
run skin_image_fuzz skin_image

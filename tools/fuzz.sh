#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short fixed
# time: tools/fuzz.sh [seconds] (default 20). The seed corpora in fuzz/corpus
# are copied, so the run leaves the tree as it was.
set -euo pipefail
seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
mkdir -p "$out"
# The JSON reader's sources, compiled into every target that reads JSON.
# The targets compile side by side; the run waits for every one of them.
pids=()
json_reader=("$root/bus/json/json_parse.cpp" "$root/bus/json/json_string.cpp" "$root/bus/json/json_number.cpp")

clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DBOOST_SPIRIT_THREADSAFE -I"$root" \
  "$root/fuzz/json_parse_fuzz.cpp" "${json_reader[@]}" \
  -lboost_thread -o "$out/json_parse_fuzz" &
pids+=($!)

# The configuration records' readers and writers, over the JSON reader.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DBOOST_SPIRIT_THREADSAFE -I"$root" \
  "$root/fuzz/conf_records_fuzz.cpp" "${json_reader[@]}" \
  "$root/common/brenmar_conf.cpp" "$root/common/kestin_conf.cpp" "$root/common/system_conf.cpp" \
  "$root/common/user_profile.cpp" "$root/common/run_status.cpp" "$root/common/cube_item.cpp" \
  "$root/common/cube_conf.cpp" "$root/common/game_account.cpp" "$root/common/conf_json_text.cpp" \
  "$root/common/install_folders.cpp" "$root/common/str_utls.cpp" "$root/common/scan_ints.cpp" \
  "$root/platform/text.cpp" "$root/platform/paths.cpp" \
  -lboost_thread -lboost_filesystem -o "$out/conf_records_fuzz" &
pids+=($!)

# The one configuration loader over the JSON reader and the records.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DBOOST_SPIRIT_THREADSAFE -DCONTEXT_API= -I"$root" \
  "$root/fuzz/conf_loader_fuzz.cpp" "$root/common/conf_loader.cpp" \
  "${json_reader[@]}" \
  "$root/common/brenmar_conf.cpp" "$root/common/system_conf.cpp" "$root/common/user_profile.cpp" \
  "$root/common/cube_conf.cpp" "$root/common/conf_json_text.cpp" "$root/common/install_folders.cpp" \
  "$root/common/str_utls.cpp" "$root/common/scan_ints.cpp" "$root/platform/text.cpp" "$root/platform/paths.cpp" \
  -lboost_thread -lboost_filesystem -o "$out/conf_loader_fuzz" &
pids+=($!)

# The cloud client's reply reader, over the JSON reader and the records.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DBOOST_SPIRIT_THREADSAFE -DNIMBRA_API= -DCONTEXT_API= -I"$root" \
  "$root/fuzz/remote_call_fuzz.cpp" "$root/cloud/remote_call.cpp" \
  "${json_reader[@]}" \
  "$root/common/cube_item.cpp" "$root/common/user_profile.cpp" "$root/common/conf_json_text.cpp" \
  "$root/common/str_utls.cpp" "$root/common/scan_ints.cpp" "$root/platform/text.cpp" \
  "$root/platform/function_name.cpp" "$root/platform/debug_output.cpp" "$root/platform/paths.cpp" \
  "$root/platform/context/xlogger.cpp" "$root/platform/context/logger.cpp" \
  "$root/platform/context/log_formatters.cpp" "$root/platform/context/log_destinations.cpp" \
  -lboost_thread -o "$out/remote_call_fuzz" &
pids+=($!)

# The proxy's parser machines, over the test channels that cut reads.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DCONTEXT_API= -I"$root" \
  "$root/fuzz/http_walle_fuzz.cpp" "$root/tests/http/script_bio.cpp" "$root/tests/http/strict_reader.cpp" \
  "$root/http/headers.cpp" "$root/http/http_error.cpp" "$root/http/parse_base.cpp" "$root/http/request.cpp" \
  "$root/http/requ_walle.cpp" "$root/http/resp_walle.cpp" "$root/http/response.cpp" "$root/http/url_utls.cpp" \
  "$root/http/walle_base.cpp" "$root/http/state_allocator.cpp" \
  "$root/common/md5.cpp" "$root/common/err_hander.cpp" \
  "$root/platform/text.cpp" "$root/platform/function_name.cpp" "$root/platform/debug_output.cpp" \
  "$root/platform/paths.cpp" "$root/platform/system_info.cpp" \
  "$root/platform/context/xlogger.cpp" "$root/platform/context/logger.cpp" \
  "$root/platform/context/log_formatters.cpp" "$root/platform/context/log_destinations.cpp" \
  -lboost_thread -o "$out/http_walle_fuzz" &
pids+=($!)
# The registry file reader and the GUID text reader.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DCOM_API= -I"$root" \
  "$root/fuzz/registry_file_fuzz.cpp" "$root/platform/registry/registry_tree.cpp" \
  "$root/platform/com/guid.cpp" "$root/platform/text.cpp" -o "$out/registry_file_fuzz" &
pids+=($!)

# The cube socket's split of a posted text into content and callback.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$root/fuzz/notice_callback_fuzz.cpp" "$root/bus/socket/notice_callback.cpp" \
  "$root/platform/text.cpp" -o "$out/notice_callback_fuzz" &
pids+=($!)
# The window-message layer's frames, window lists and copy-data texts.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root" \
  "$root/fuzz/window_messages_fuzz.cpp" "$root/platform/winmsg/message_frame.cpp" \
  "$root/platform/winmsg/window_list.cpp" "$root/platform/winmsg/copy_data_text.cpp" \
  "$root/platform/text.cpp" "$root/platform/paths.cpp" -o "$out/window_messages_fuzz" &
pids+=($!)

# The catalogue's keys and versions: the version comparison and the
# file-name test of the cube service agent.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DCULMETH_API= -DVELMORA_LIBRARY_ARCHITECTURE=\"$(gcc -print-multiarch)\" -I"$root" \
  "$root/fuzz/catalogue_texts_fuzz.cpp" "$root/core/cube/cube_names.cpp" \
  "$root/common/version_utls.cpp" "$root/common/version_block.cpp" "$root/common/scan_ints.cpp" \
  "$root/common/str_utls.cpp" "$root/platform/text.cpp" "$root/platform/paths.cpp" \
  -lboost_filesystem -o "$out/catalogue_texts_fuzz" &
pids+=($!)

# The entry check of a cube package's 7zr listing.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DCULMETH_API= -I"$root" \
  "$root/fuzz/archive_listing_fuzz.cpp" "$root/core/cube/archive_listing.cpp" \
  -o "$out/archive_listing_fuzz" &
pids+=($!)

# The Host split and the capture strategy's file names and gzip step.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DCONTEXT_API= -I"$root" \
  "$root/fuzz/proxy_inputs_fuzz.cpp" "$root/http/socket_bio.cpp" "$root/http/qq_fram_catch.cpp" \
  "$root/http/headers.cpp" "$root/http/http_error.cpp" "$root/http/request.cpp" "$root/http/response.cpp" \
  "$root/http/url_utls.cpp" "$root/common/md5.cpp" \
  "$root/platform/text.cpp" "$root/platform/function_name.cpp" "$root/platform/debug_output.cpp" \
  "$root/platform/paths.cpp" "$root/platform/settings.cpp" "$root/platform/system_info.cpp" \
  "$root/platform/context/xlogger.cpp" "$root/platform/context/logger.cpp" \
  "$root/platform/context/log_formatters.cpp" "$root/platform/context/log_destinations.cpp" \
  -lboost_iostreams -lboost_thread -lz -o "$out/proxy_inputs_fuzz" &
pids+=($!)
# The skins' picture reading and key-colour cutting, over GdkPixbuf and Cairo.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root" \
  $(pkg-config --cflags cairo pangocairo gdk-pixbuf-2.0) \
  "$root/fuzz/skin_image_fuzz.cpp" "$root/platform/gfx/image.cpp" "$root/platform/gfx/region.cpp" \
  "$root/platform/gfx/canvas.cpp" "$root/platform/gfx/font.cpp" "$root/platform/text.cpp" "$root/platform/paths.cpp" \
  "$root/platform/debug_output.cpp" \
  $(pkg-config --libs cairo pangocairo gdk-pixbuf-2.0) -o "$out/skin_image_fuzz" &
pids+=($!)

# The assistant's inter-process archive readers, over Boost's wide text
# archives.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DBOOST_SPIRIT_THREADSAFE -I"$root" \
  "$root/fuzz/conf_archive_fuzz.cpp" "$root/common/conf_archive.cpp" \
  "$root/common/kestin_conf.cpp" "$root/common/user_profile.cpp" "$root/common/conf_json_text.cpp" \
  "$root/common/install_folders.cpp" "$root/common/str_utls.cpp" "$root/common/scan_ints.cpp" \
  "${json_reader[@]}" \
  "$root/platform/text.cpp" "$root/platform/paths.cpp" \
  -lboost_wserialization -lboost_serialization -lboost_thread -lboost_filesystem -o "$out/conf_archive_fuzz" &
pids+=($!)

# The reader of the /proc "key: value kB" files.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root" \
  "$root/fuzz/proc_fields_fuzz.cpp" "$root/platform/memory_status.cpp" "$root/platform/text.cpp" \
  -o "$out/proc_fields_fuzz" &
pids+=($!)

# The cache layers' readers: host folders, stored status lines, the
# strategies' header tests.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DCONTEXT_API= -I"$root" \
  "$root/fuzz/http_cache_fuzz.cpp" "$root/http/cache_stg.cpp" "$root/http/cache_base.cpp" \
  "$root/http/file_cache.cpp" "$root/platform/block_file_reader.cpp" "$root/http/mem_cache.cpp" "$root/platform/file_lock.cpp" \
  "$root/http/headers.cpp" "$root/http/request.cpp" "$root/http/response.cpp" "$root/http/url_utls.cpp" \
  "$root/common/md5.cpp" "$root/common/str_utls.cpp" "$root/common/scan_ints.cpp" \
  "$root/platform/text.cpp" "$root/platform/function_name.cpp" "$root/platform/debug_output.cpp" \
  "$root/platform/paths.cpp" "$root/platform/settings.cpp" "$root/platform/system_info.cpp" \
  "$root/platform/context/xlogger.cpp" "$root/platform/context/logger.cpp" \
  "$root/platform/context/log_formatters.cpp" "$root/platform/context/log_destinations.cpp" \
  -lboost_thread -o "$out/http_cache_fuzz" &
pids+=($!)

# The farm browser's accounts-file reader, over jsoncpp.
# The record's save links in the list, the environment and what they use.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DCONTEXT_API= -DBOOST_SPIRIT_THREADSAFE -I"$root" $(pkg-config --cflags jsoncpp) \
  "$root/fuzz/accounts_file_fuzz.cpp" "$root/browser/accounts_text.cpp" "$root/browser/json_utls.cpp" \
  "$root/browser/account_list.cpp" "$root/browser/tarvin_env.cpp" \
  "$root/common/conf_file.cpp" "$root/common/conf_archive.cpp" "$root/common/install_folders.cpp" \
  "$root/common/kestin_conf.cpp" "$root/common/user_profile.cpp" "$root/common/game_account.cpp" \
  "$root/common/conf_json_text.cpp" "${json_reader[@]}" \
  "$root/common/md5.cpp" "$root/common/str_utls.cpp" "$root/common/scan_ints.cpp" \
  "$root/platform/text.cpp" "$root/platform/paths.cpp" "$root/platform/named_lock.cpp" \
  "$root/platform/atomic_file.cpp" "$root/platform/system_info.cpp" "$root/platform/function_name.cpp" \
  "$root/platform/debug_output.cpp" \
  "$root/platform/context/ipc_context.cpp" "$root/platform/context/xlogger.cpp" "$root/platform/context/logger.cpp" \
  "$root/platform/context/log_formatters.cpp" "$root/platform/context/log_destinations.cpp" \
  -ljsoncpp -lboost_wserialization -lboost_serialization -lboost_filesystem -lboost_thread -lcrypto \
  -o "$out/accounts_file_fuzz" &
pids+=($!)

# What a page reaches: the command socket's lookups and calls, and the
# hook engine's instruction-length decoder.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DCONTEXT_API= -DCOM_API= -I"$root" \
  "$root/fuzz/page_commands_fuzz.cpp" "$root/browser/cube_ui/ie_cmd_socket.cpp" \
  "$root/browser/hook/instruction_length.cpp" "$root/platform/com/variant.cpp" "$root/platform/com/bstr.cpp" \
  "$root/common/err_hander.cpp" "$root/platform/text.cpp" "$root/platform/function_name.cpp" \
  "$root/platform/debug_output.cpp" "$root/platform/paths.cpp" "$root/platform/system_info.cpp" \
  "$root/platform/context/xlogger.cpp" "$root/platform/context/logger.cpp" \
  "$root/platform/context/log_formatters.cpp" "$root/platform/context/log_destinations.cpp" \
  -lboost_thread -o "$out/page_commands_fuzz" &
pids+=($!)

# The browser's reader of the launcher's layout record.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root" \
  "$root/fuzz/child_layout_fuzz.cpp" "$root/browser/child_layout.cpp" \
  "$root/platform/winmsg/copy_data_text.cpp" "$root/platform/text.cpp" -o "$out/child_layout_fuzz" &
pids+=($!)

# The stand-in host's readers of its task times and command lines.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DCULMETH_API= -I"$root" "$root/fuzz/host_input_fuzz.cpp" "$root/tools/velmora_host/host_input.cpp" \
  -o "$out/host_input_fuzz" &
pids+=($!)

# The farm rules' readers of captured game replies (and the capture
# strategy's gzip step before them), over jsoncpp; the row types link the
# farm store, the crop table the browser environment.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DCONTEXT_API= -DBOOST_SPIRIT_THREADSAFE -I"$root" $(pkg-config --cflags jsoncpp) \
  "$root/fuzz/farm_replies_fuzz.cpp" "$root/browser/game_parsers.cpp" "$root/browser/game_text.cpp" \
  "$root/browser/json_utls.cpp" "$root/browser/seed_table.cpp" "$root/browser/tarvin_catch.cpp" \
  "$root/browser/farm_store.cpp" "$root/browser/tarvin_env.cpp" "$root/bus/base64.cpp" \
  "$root/sqlite/cpp_sqlite3_db.cpp" "$root/sqlite/cpp_sqlite3_exception.cpp" "$root/sqlite/cpp_sqlite3_query.cpp" \
  "$root/sqlite/cpp_sqlite3_statement.cpp" \
  "$root/http/qq_fram_catch.cpp" "$root/http/headers.cpp" "$root/http/request.cpp" "$root/http/response.cpp" \
  "$root/http/url_utls.cpp" "$root/common/md5.cpp" \
  "$root/common/conf_archive.cpp" "$root/common/install_folders.cpp" \
  "$root/common/kestin_conf.cpp" "$root/common/user_profile.cpp" "$root/common/game_account.cpp" \
  "$root/common/conf_json_text.cpp" "${json_reader[@]}" "$root/common/str_utls.cpp" "$root/common/scan_ints.cpp" \
  "$root/platform/text.cpp" "$root/platform/paths.cpp" "$root/platform/settings.cpp" "$root/platform/crypt_string.cpp" \
  "$root/platform/atomic_file.cpp" \
  "$root/platform/system_info.cpp" "$root/platform/function_name.cpp" "$root/platform/debug_output.cpp" \
  "$root/platform/context/ipc_context.cpp" "$root/platform/context/xlogger.cpp" "$root/platform/context/logger.cpp" \
  "$root/platform/context/log_formatters.cpp" "$root/platform/context/log_destinations.cpp" \
  -ljsoncpp -lsqlite3 -lboost_regex -lboost_iostreams -lz -lboost_wserialization -lboost_serialization \
  -lboost_filesystem -lboost_thread -lcrypto -o "$out/farm_replies_fuzz" &
pids+=($!)

# The updater's check of the cloud's version text and the installer address
# built from it.
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" \
  "$root/fuzz/installer_version_fuzz.cpp" "$root/updater/update_files.cpp" "$root/common/install_folders.cpp" "$root/common/build_tree.cpp" \
  "$root/common/str_utls.cpp" "$root/common/scan_ints.cpp" "$root/platform/text.cpp" "$root/platform/paths.cpp" \
  -lboost_filesystem -o "$out/installer_version_fuzz" &
pids+=($!)

# The launcher's reading of a child's new-tab request (WM_COPYDATA text).
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DBOOST_SPIRIT_THREADSAFE -I"$root" \
  "$root/fuzz/new_item_request_fuzz.cpp" "$root/launcher/new_item_request.cpp" \
  "$root/common/conf_loader.cpp" "$root/common/game_account.cpp" "$root/common/conf_json_text.cpp" \
  "$root/common/str_utls.cpp" "$root/common/scan_ints.cpp" "$root/bus/base64.cpp" "$root/platform/crypt_string.cpp" \
  "$root/platform/winmsg/copy_data_text.cpp" "${json_reader[@]}" "$root/platform/text.cpp" "$root/platform/paths.cpp" \
  -lboost_thread -lboost_filesystem -o "$out/new_item_request_fuzz" &
pids+=($!)

for pid in "${pids[@]}"; do wait "$pid"; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Runs one target over a private copy of its seed corpus; on failure its log
# tail is shown and the status is non-zero.
run() {  # run TARGET CORPUS
  local dir=$work/$1
  mkdir -p "$dir/corpus"
  cp -r "$root/fuzz/corpus/$2/." "$dir/corpus/"
  if ! "$out/$1" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -artifact_prefix="$out/" "$dir/corpus" >"$dir/log" 2>&1; then
    echo "== $1 failed"
    tail -50 "$dir/log"
    return 1
  fi
  echo "$1: $(tail -1 "$dir/log")"
}
# Each target keeps one core busy; as many run at once as there are cores.
targets=(
  "json_parse_fuzz json_parse"
  "conf_records_fuzz json_parse"
  "conf_loader_fuzz conf_loader"
  "remote_call_fuzz remote_call"
  "http_walle_fuzz http_walle"
  "registry_file_fuzz registry_file"
  "notice_callback_fuzz notice_callback"
  "window_messages_fuzz window_messages"
  "catalogue_texts_fuzz catalogue_texts"
  "archive_listing_fuzz archive_listing"
  "proxy_inputs_fuzz proxy_inputs"
  "skin_image_fuzz skin_image"
  "conf_archive_fuzz conf_archive"
  "proc_fields_fuzz proc_fields"
  "http_cache_fuzz http_cache"
  "accounts_file_fuzz accounts_file"
  "page_commands_fuzz page_commands"
  "child_layout_fuzz child_layout"
  "host_input_fuzz host_input"
  "farm_replies_fuzz farm_replies"
  "installer_version_fuzz installer_version"
  "new_item_request_fuzz new_item_request"
)
# Every target runs for the same time, so waiting for the oldest one frees a
# core about as soon as any.
parallel=${VELMORA_JOBS:-$(nproc)}
failed=0
running=()
for target in "${targets[@]}"; do
  if (( ${#running[@]} >= parallel )); then
    wait "${running[0]}" || failed=1
    running=("${running[@]:1}")
  fi
  # shellcheck disable=SC2086  # "TARGET CORPUS" splits into the two arguments
  run $target &
  running+=($!)
done
for pid in "${running[@]}"; do wait "$pid" || failed=1; done
exit "$failed"

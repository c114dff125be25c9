#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short time:
#   tools/fuzz.sh [seconds]
# Without seconds, each target's time comes from the core count so that the
# whole run takes about VELMORA_FUZZ_WALL_S seconds (default 60) of wall
# time: 20 s per target on 8 cores, 5 s on 2 (never less). The seed corpora
# in fuzz/corpus are copied, so the run leaves the tree as it was.
# VELMORA_JOBS caps the parallel compiles and runs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
mkdir -p "$out"
jobs=${VELMORA_JOBS:-$(nproc)}

# Every source is compiled once, with the union of the targets' settings
# (the exporting macros empty, as nothing is a shared library here), and
# each target links the objects it names; ninja keeps the objects between
# runs and compiles what changed.
cflags=(-std=c++17 -O1 -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -DBOOST_SPIRIT_THREADSAFE -DCONTEXT_API= -DNIMBRA_API= -DCOM_API= -DCULMETH_API=
  "-DVELMORA_LIBRARY_ARCHITECTURE=\\\"$(gcc -print-multiarch)\\\"" -I"$root"
  $(pkg-config --cflags cairo pangocairo gdk-pixbuf-2.0 jsoncpp))
cxx=clang++
command -v ccache >/dev/null && cxx="ccache clang++"
export CCACHE_BASEDIR="$root"

targets=()
declare -A corpus_of sources_of libs_of
# fuzz_target NAME CORPUS "SOURCES" ["LIBS"]: the target fuzz/NAME.cpp over
# SOURCES (paths below the clone), seeded from fuzz/corpus/CORPUS.
fuzz_target() {
  targets+=("$1")
  corpus_of[$1]=$2
  sources_of[$1]="fuzz/$1.cpp $3"
  libs_of[$1]=${4:-}
}

# The JSON reader's sources, compiled into every target that reads JSON.
json_reader="bus/json/json_parse.cpp bus/json/json_string.cpp bus/json/json_number.cpp"
# The log kit and what it stands on.
log_kit="platform/text.cpp platform/function_name.cpp platform/debug_output.cpp platform/paths.cpp
  platform/context/xlogger.cpp platform/context/logger.cpp platform/context/log_formatters.cpp
  platform/context/log_destinations.cpp"

fuzz_target json_parse_fuzz json_parse "$json_reader" "-lboost_thread"

# The configuration records' readers and writers, over the JSON reader.
fuzz_target conf_records_fuzz json_parse "$json_reader
  common/brenmar_conf.cpp common/kestin_conf.cpp common/system_conf.cpp common/user_profile.cpp
  common/run_status.cpp common/cube_item.cpp common/cube_conf.cpp common/game_account.cpp
  common/conf_json_text.cpp common/install_folders.cpp common/str_utls.cpp common/scan_ints.cpp
  platform/text.cpp platform/paths.cpp" "-lboost_thread -lboost_filesystem"

# The one configuration loader over the JSON reader and the records.
fuzz_target conf_loader_fuzz conf_loader "common/conf_loader.cpp $json_reader
  common/brenmar_conf.cpp common/system_conf.cpp common/user_profile.cpp common/cube_conf.cpp
  common/conf_json_text.cpp common/install_folders.cpp common/str_utls.cpp common/scan_ints.cpp
  platform/text.cpp platform/paths.cpp" "-lboost_thread -lboost_filesystem"

# The cloud client's reply reader, over the JSON reader and the records.
fuzz_target remote_call_fuzz remote_call "cloud/remote_call.cpp $json_reader
  common/cube_item.cpp common/user_profile.cpp common/conf_json_text.cpp common/str_utls.cpp
  common/scan_ints.cpp $log_kit" "-lboost_thread"

# The proxy's parser machines, over the test channels that cut reads.
fuzz_target http_walle_fuzz http_walle "tests/http/script_bio.cpp tests/http/strict_reader.cpp
  http/headers.cpp http/http_error.cpp http/parse_base.cpp http/request.cpp platform/random_token.cpp http/requ_walle.cpp
  http/resp_walle.cpp http/response.cpp http/url_utls.cpp http/walle_base.cpp http/state_allocator.cpp
  common/md5.cpp common/err_hander.cpp platform/system_info.cpp $log_kit" "-lboost_thread"

# The registry file reader and the GUID text reader.
fuzz_target registry_file_fuzz registry_file "platform/registry/registry_tree.cpp platform/com/guid.cpp
  platform/text.cpp"

# The cube socket's split of a posted text into content and callback.
fuzz_target notice_callback_fuzz notice_callback "bus/socket/notice_callback.cpp platform/text.cpp"

# The window-message layer's frames, window lists and copy-data texts.
fuzz_target window_messages_fuzz window_messages "platform/winmsg/message_frame.cpp
  platform/winmsg/window_list.cpp platform/winmsg/copy_data_text.cpp platform/text.cpp platform/paths.cpp"

# The catalogue's keys and versions: the version comparison and the
# file-name test of the cube service agent.
fuzz_target catalogue_texts_fuzz catalogue_texts "core/cube/cube_names.cpp common/version_utls.cpp
  common/version_block.cpp common/scan_ints.cpp common/str_utls.cpp platform/text.cpp platform/paths.cpp" \
  "-lboost_filesystem"

# The entry check of a cube package's 7zr listing.
fuzz_target archive_listing_fuzz archive_listing "core/cube/archive_listing.cpp"

# The Host split and the capture strategy's file names and gzip step.
fuzz_target proxy_inputs_fuzz proxy_inputs "http/socket_bio.cpp http/listener_address.cpp platform/net_interfaces.cpp http/qq_fram_catch.cpp platform/atomic_file.cpp http/headers.cpp
  http/http_error.cpp http/request.cpp platform/random_token.cpp http/response.cpp http/url_utls.cpp common/md5.cpp
  platform/settings.cpp platform/system_info.cpp $log_kit" "-lboost_iostreams -lboost_thread -lz"

# The skins' picture reading and key-colour cutting, over GdkPixbuf and Cairo.
fuzz_target skin_image_fuzz skin_image "platform/gfx/image.cpp platform/gfx/region.cpp
  platform/gfx/canvas.cpp platform/gfx/font.cpp platform/text.cpp platform/paths.cpp platform/debug_output.cpp" \
  "$(pkg-config --libs cairo pangocairo gdk-pixbuf-2.0)"

# The assistant's inter-process archive readers, over Boost's wide text
# archives.
fuzz_target conf_archive_fuzz conf_archive "common/conf_archive.cpp common/kestin_conf.cpp
  common/user_profile.cpp common/conf_json_text.cpp common/install_folders.cpp common/str_utls.cpp
  common/scan_ints.cpp $json_reader platform/text.cpp platform/paths.cpp" \
  "-lboost_wserialization -lboost_serialization -lboost_thread -lboost_filesystem"

# The reader of the /proc "key: value kB" files.
fuzz_target proc_fields_fuzz proc_fields "platform/memory_status.cpp platform/text.cpp"

# The cache layers' readers: host folders, stored status lines, the
# strategies' header tests.
fuzz_target http_cache_fuzz http_cache "http/cache_stg.cpp http/cache_base.cpp http/file_cache.cpp http/file_cache_space.cpp http/proxy_settings.cpp
  platform/block_file_reader.cpp http/mem_cache.cpp platform/file_lock.cpp http/headers.cpp
  http/request.cpp platform/random_token.cpp http/response.cpp http/url_utls.cpp common/md5.cpp common/str_utls.cpp
  common/scan_ints.cpp platform/settings.cpp platform/system_info.cpp $log_kit" "-lboost_thread"

# The farm browser's accounts-file reader, over jsoncpp.
# The record's save links in the list, the environment and what they use.
fuzz_target accounts_file_fuzz accounts_file "browser/accounts_text.cpp browser/json_utls.cpp
  browser/account_list.cpp browser/tarvin_env.cpp common/conf_file.cpp common/conf_archive.cpp
  common/install_folders.cpp common/kestin_conf.cpp common/user_profile.cpp common/game_account.cpp
  common/conf_json_text.cpp $json_reader common/md5.cpp common/str_utls.cpp common/scan_ints.cpp
  platform/named_lock.cpp platform/atomic_file.cpp platform/system_info.cpp
  platform/context/ipc_context.cpp $log_kit" \
  "-ljsoncpp -lboost_wserialization -lboost_serialization -lboost_filesystem -lboost_thread -lcrypto"

# What a page reaches: the command socket's lookups and calls, and the
# hook engine's instruction-length decoder.
fuzz_target page_commands_fuzz page_commands "browser/cube_ui/ie_cmd_socket.cpp
  browser/hook/instruction_length.cpp platform/com/variant.cpp platform/com/bstr.cpp common/err_hander.cpp
  platform/system_info.cpp $log_kit" "-lboost_thread"

# The browser's reader of the launcher's layout record.
fuzz_target child_layout_fuzz child_layout "browser/child_layout.cpp platform/winmsg/copy_data_text.cpp
  platform/text.cpp"

# The stand-in host's readers of its task times and command lines, and its
# excerpts of others' texts.
fuzz_target host_input_fuzz host_input "tools/velmora_host/host_input.cpp platform/text.cpp"

# The farm rules' readers of captured game replies (and the capture
# strategy's gzip step before them), over jsoncpp; the row types link the
# farm store, the crop table the browser environment.
fuzz_target farm_replies_fuzz farm_replies "browser/game_parsers.cpp browser/game_text.cpp
  browser/json_utls.cpp browser/seed_table.cpp browser/tarvin_catch.cpp browser/farm_store.cpp
  browser/tarvin_env.cpp bus/base64.cpp sqlite/cpp_sqlite3_db.cpp sqlite/cpp_sqlite3_exception.cpp
  sqlite/cpp_sqlite3_query.cpp sqlite/cpp_sqlite3_statement.cpp http/qq_fram_catch.cpp http/headers.cpp
  http/request.cpp platform/random_token.cpp http/response.cpp http/url_utls.cpp common/md5.cpp common/conf_archive.cpp
  common/install_folders.cpp common/kestin_conf.cpp common/user_profile.cpp common/game_account.cpp
  common/conf_json_text.cpp $json_reader common/str_utls.cpp common/scan_ints.cpp platform/settings.cpp
  platform/crypt_string.cpp platform/atomic_file.cpp platform/system_info.cpp
  platform/context/ipc_context.cpp $log_kit" \
  "-ljsoncpp -lsqlite3 -lboost_regex -lboost_iostreams -lz -lboost_wserialization -lboost_serialization
  -lboost_filesystem -lboost_thread -lcrypto"

# The updater's check of the cloud's version text and the installer address
# built from it.
fuzz_target installer_version_fuzz installer_version "updater/update_files.cpp common/install_folders.cpp
  common/build_tree.cpp common/str_utls.cpp common/scan_ints.cpp platform/text.cpp platform/paths.cpp" \
  "-lboost_filesystem"

# The launcher's reading of a child's new-tab request (WM_COPYDATA text).
fuzz_target new_item_request_fuzz new_item_request "launcher/new_item_request.cpp common/conf_loader.cpp
  common/game_account.cpp common/conf_json_text.cpp common/str_utls.cpp common/scan_ints.cpp
  bus/base64.cpp platform/crypt_string.cpp platform/winmsg/copy_data_text.cpp $json_reader
  platform/text.cpp platform/paths.cpp" "-lboost_thread -lboost_filesystem"

# The build file: one compile per source, one link per target.
ninja_file=$out/build.ninja
{
  echo "cxx = $cxx"
  echo "cflags = ${cflags[*]}"
  echo "rule cxx"
  echo "  command = \$cxx -MD -MF \$out.d \$cflags -c \$in -o \$out"
  echo "  depfile = \$out.d"
  echo "  deps = gcc"
  echo "  description = CXX \$out"
  echo "rule link"
  echo "  command = \$cxx -fsanitize=fuzzer,address,undefined \$in \$libs -o \$out"
  echo "  description = LINK \$out"
  declare -A compiled=()
  for t in "${targets[@]}"; do
    objects=()
    for s in ${sources_of[$t]}; do
      o=obj/${s%.cpp}.o
      objects+=("$o")
      if [[ -z ${compiled[$s]:-} ]]; then
        compiled[$s]=1
        echo "build $o: cxx $root/$s"
      fi
    done
    echo "build $t: link ${objects[*]}"
    echo "  libs = $(echo ${libs_of[$t]})"
  done
} >"$ninja_file.new"
# Kept as it was when nothing changed, so ninja does not rebuild everything.
if cmp -s "$ninja_file.new" "$ninja_file"; then rm "$ninja_file.new"; else mv "$ninja_file.new" "$ninja_file"; fi
ninja -C "$out" -j"$jobs" "${targets[@]}" | { grep -vE '^\[[0-9]+/[0-9]+\] ' || true; }

# Every target keeps one core busy; as many run at once as there are cores.
# Every target runs for the same time, so the run takes about
# ceil(targets / parallel) times the time of one.
parallel=$jobs
rounds=$(( (${#targets[@]} + parallel - 1) / parallel ))
if [[ $# -ge 1 ]]; then
  seconds=$1
else
  seconds=$(( ${VELMORA_FUZZ_WALL_S:-60} / rounds ))
  (( seconds > 20 )) && seconds=20
  (( seconds < 5 )) && seconds=5
fi
echo "fuzz: ${#targets[@]} targets, ${seconds} s each, $parallel at a time"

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
failed=0
running=()
for t in "${targets[@]}"; do
  if (( ${#running[@]} >= parallel )); then
    wait "${running[0]}" || failed=1
    running=("${running[@]:1}")
  fi
  run "$t" "${corpus_of[$t]}" &
  running+=($!)
done
for pid in "${running[@]}"; do wait "$pid" || failed=1; done
exit "$failed"

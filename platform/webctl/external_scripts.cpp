/*
 * Builds the JavaScript that carries a page's window.external calls to the host. The script of
 * external_user_script() packs a call as JSON text into a DOM event; the script of
 * link_user_script() catches that event, measures the call and posts it with the token. Both start
 * without their keys: external_names_update() gives the first its commands and reply key,
 * link_token_update() gives the second its token. Strings from C++ enter the script text through
 * script_string_literal().
 */
#include "platform/webctl/external_scripts.h"

#include <cstdio>

#include "platform/text.h"
#include "platform/webctl/external_link.h"

namespace platform::webctl {

namespace {

std::string name_list(const std::vector<std::wstring>& names) {
  std::string list = "[";
  for (std::size_t i = 0; i < names.size(); ++i) list += (i ? "," : "") + script_string_literal(names[i]);
  return list + "]";
}

std::string ascii_literal(const std::string& text) { return script_string_literal(platform::utf8_to_wide(text)); }

}  // namespace

std::string script_string_literal(const std::wstring& text) {
  std::string out = "\"";
  const std::u16string units = platform::wide_to_utf16(text);
  for (char16_t u : units) {
    // A quote or backslash would end or alter the literal, and angle brackets could form a closing
    // script tag. Control characters and everything past ASCII are escaped too, so the result does
    // not depend on the script's encoding.
    const bool plain = u >= 0x20 && u < 0x7F && u != u'"' && u != u'\\' && u != u'<' && u != u'>';
    if (plain) {
      out.push_back(static_cast<char>(u));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
      out += buf;
    }
  }
  out += "\"";
  return out;
}

// The 'OK' a command returns means only that the event was dispatched, not that the host accepted
// the call. The names in quiet yield undefined instead of throwing because the language looks them
// up itself, such as then when a promise resolves with the object. owns() is false for every key
// until set() has stored a non-empty one.
std::string external_user_script() {
  // The builtins are taken at document start, so a page that replaces
  // JSON, CustomEvent or dispatchEvent later still reaches the host.
  return R"JS((function () {
  if (window.__velmora_external) return;
  let known = new Set();
  let key = '';
  const target = window;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Custom = CustomEvent;
  const stringify = JSON.stringify;
  const map = Array.prototype.map;
  const quiet = new Set(['then', 'toJSON', 'valueOf', 'toString', 'constructor']);
  const tag = function (a) {
    const t = typeof a;
    if (t === 'string') return {t: 's', v: a};
    if (t === 'number') return {t: 'n', v: String(a)};
    if (t === 'boolean') return {t: 'b', v: String(a)};
    return {t: 'x', v: ''};
  };
  const external = new Proxy({}, {
    get: function (unused, name) {
      if (typeof name !== 'string') return undefined;
      if (!known.has(name)) {
        if (quiet.has(name)) return undefined;
        throw new TypeError('window.external: unknown command "' + name + '"');
      }
      return function () {
        const call = stringify({cmd: name, args: map.call(arguments, tag)});
        dispatch.call(target, new Custom()JS" +
         ascii_literal(kExternalCallEvent) + R"JS(, {detail: call}));
        return 'OK';
      };
    },
    has: function (unused, name) { return known.has(name); }
  });
  Object.defineProperty(window, 'external', {value: external, configurable: false, writable: false});
  Object.defineProperty(window, '__velmora_external', {
    value: Object.freeze({
      set: function (list, k) { known = new Set(map.call(list, String)); key = String(k); },
      owns: function (k) { return key !== '' && k === key; }
    }),
    configurable: false, writable: false, enumerable: false});
})();)JS";
}

// Argument lengths are summed over the first kMaxArgs only, which is enough: a longer list is
// refused for its count, and that is reported in full.
std::string link_user_script() {
  // Only calls within the link's bounds are posted whole; of any other the
  // host gets the name cut (one character past the bound, so that the log
  // shows it cut), no arguments, and the sizes that refuse it, so
  // no page can make the host read (or the connection carry) more than the
  // bounds. A detail too long to be any call within them is not parsed.
  const std::string bounds = "const maxName = " + std::to_string(external_link::kMaxNameUnits) +
                             ", maxArgs = " + std::to_string(external_link::kMaxArgs) +
                             ", maxUnits = " + std::to_string(external_link::kMaxArgUnits) + ";\n";
  // The message handler is looked up once, so it must be registered before this script runs. With
  // the present bounds maxDetail is 6 * (65536 + 64) + 32 * 16 + 64 = 394176. A longer detail
  // cannot pass the host's size check: either its name exceeds 64 units, or at least 394177 - 64 =
  // 394113 units are reported as arguments, over the 65536 allowed.
  return R"JS((function () {
  if (window.__velmora_link) return;
  let token = '';
  const handler = window.webkit.messageHandlers[)JS" +
         ascii_literal(kLinkHandler) + R"JS(];
  )JS" + bounds + R"JS(
  // Escaped texts are at most six times as long; the rest of the call's
  // JSON text is a few characters a name and an argument.
  const maxDetail = 6 * (maxUnits + maxName) + 32 * maxArgs + 64;
  const post = function (name, nameUnits, argCount, argUnits, args) {
    handler.postMessage({token: token, top: window.top === window, origin: location.protocol + '//' + location.host,
                         cmd: name.slice(0, maxName + 1), name_units: nameUnits, arg_count: argCount,
                         arg_units: argUnits, args: args});
  };
  window.addEventListener()JS" +
         ascii_literal(kExternalCallEvent) + R"JS(, function (e) {
    const detail = e.detail;
    if (typeof detail !== 'string') return;
    if (detail.length > maxDetail) {
      // Too long for any call within the bounds: only its name, as the
      // page's window.external writes it first, is looked at.
      const end = detail.startsWith('{"cmd":"') ? detail.indexOf('"', 8) : -1;
      const nameUnits = end < 0 ? 0 : end - 8;
      return post(end < 0 ? '' : detail.slice(8, end), nameUnits, 0, detail.length - nameUnits, []);
    }
    let call;
    try { call = JSON.parse(detail); } catch (x) { return; }
    if (!call || typeof call.cmd !== 'string') return;
    const list = Array.isArray(call.args) ? call.args : [];
    const args = [];
    let units = 0;
    for (let i = 0; i < list.length && i < maxArgs; i++) {
      const a = list[i];
      const v = a && typeof a.v === 'string' ? a.v : '';
      units += v.length;
      args.push({t: a && typeof a.t === 'string' ? a.t.slice(0, 1) : 'x', v: v});
    }
    const within = call.cmd.length <= maxName && list.length <= maxArgs && units <= maxUnits;
    post(call.cmd, call.cmd.length, list.length, units, within ? args : []);
  }, true);
  window.__velmora_link = function (t) { token = String(t); };
})();)JS";
}

// Pass the complete list each time, as set() replaces the old one. The test before && makes this
// do nothing where external_user_script() has not run.
std::string external_names_update(const std::vector<std::wstring>& names, const std::string& reply_key) {
  return "window.__velmora_external && window.__velmora_external.set(" + name_list(names) + ", " +
         ascii_literal(reply_key) + ");";
}

// The script reads its token at every post, so calls caught after this update carry the new token
// and those already posted keep the old.
std::string link_token_update(const std::string& token) {
  return "window.__velmora_link && window.__velmora_link(" + ascii_literal(token) + ");";
}

}  // namespace platform::webctl

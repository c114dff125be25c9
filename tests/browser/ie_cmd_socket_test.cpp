/*
 * Drives the script-facing command object through its raw IDispatch calls. Most tests register
 * handlers by name, take their ids from the socket, pass hand-built argument arrays to Invoke and
 * compare the HRESULT, the result variant and what the handler recorded. Ids come from one counter
 * that all sockets share, so the tests compare them with each other and never with fixed numbers.
 * The last two tests leave Invoke: one checks the reference counts and answers of the browser host
 * handlers, the other the script text of single variants.
 */
#include "browser/cube_ui/ie_cmd_socket.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "browser/cube_ui/op_support_plugin.h"
#include "platform/text.h"

using cube_ui::ie_cmd_socket;

namespace {

// Names in the form GetIDsOfNames takes: an array of pointers to writable UTF-16 text. The
// pointers refer to the strings in texts, so the object must outlive the call.
struct names16 {
  std::vector<std::u16string> texts;
  std::vector<LPOLESTR> pointers;
  explicit names16(const std::vector<std::wstring>& names) {
    for (const auto& n : names) texts.push_back(platform::wide_to_utf16(n));
    // A second loop, because growing texts can move its strings. A short string keeps its
    // characters inside the object, so a pointer taken during the first loop could dangle.
    for (auto& t : texts) pointers.push_back(t.data());
  }
};

// What a handler saw: runs counts the calls, args holds those of the latest call only.
struct recorded {
  int runs = 0;
  std::vector<std::wstring> args;
};

// The handler keeps a reference to r, so r must live as long as the handler can be called.
// Assigning recorded{} to r between calls resets it without breaking that link.
ie_cmd_socket::cmd_handler recorder(recorded& r) {
  return [&r](std::vector<std::wstring>* args) {
    ++r.runs;
    r.args = *args;
  };
}

VARIANT i4(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// Calls Invoke as a script host would, with positional arguments only. The vector is in IDispatch
// order, the page's last argument first. The call takes over the variants and clears them, so a
// BSTR put in here must not be freed or used again by the test.
HRESULT call(ie_cmd_socket& s, DISPID id, WORD flags, std::vector<VARIANT> last_first, VARIANT* result,
             UINT* arg_error = nullptr) {
  DISPPARAMS p{last_first.empty() ? nullptr : last_first.data(), nullptr, static_cast<UINT>(last_first.size()), 0};
  const HRESULT hr = s.Invoke(id, IID_NULL, 0, flags, &p, result, nullptr, arg_error);
  // Only after Invoke has returned, since p points into this vector.
  for (VARIANT& v : last_first) VariantClear(&v);
  return hr;
}

TEST(ie_cmd_socket, names_resolve_to_their_dispids_and_unknown_names_fail_the_call) {
  ie_cmd_socket s;
  recorded r;
  s.reg_cmd(L"list_accounts", recorder(r));
  s.reg_cmd(L"open", recorder(r));
  const DISPID list = s.dispid_of(L"list_accounts");
  const DISPID open = s.dispid_of(L"open");
  ASSERT_NE(list, DISPID_UNKNOWN);
  // Both names were registered back to back, so their ids are neighbours.
  EXPECT_EQ(open, list + 1);
  struct name_case {
    std::vector<std::wstring> names;
    HRESULT answer;
    std::vector<DISPID> ids;
  };
  // One unknown name fails the whole call, yet the other slots are still filled: open, nope,
  // list_accounts gives open's id, DISPID_UNKNOWN, list's id. Names match by exact case, so "Open"
  // is unknown.
  const name_case cases[] = {
      {{L"list_accounts"}, S_OK, {list}},
      {{L"nope"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{L"open", L"nope", L"list_accounts"}, DISP_E_UNKNOWNNAME, {open, DISPID_UNKNOWN, list}},
      {{L"Open"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{}, S_OK, {}},
  };
  for (const auto& c : cases) {
    names16 n(c.names);
    // The filler shows that each slot is really written, also on failure.
    std::vector<DISPID> ids(c.names.size(), 12345);
    EXPECT_EQ(s.GetIDsOfNames(IID_NULL, n.pointers.data(), static_cast<UINT>(c.names.size()), 2048, ids.data()),
              c.answer);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(ie_cmd_socket, invoke_answers_by_flags_and_runs_the_handler_for_method_calls) {
  ie_cmd_socket s;
  recorded r;
  s.reg_cmd(L"cmd", recorder(r));
  const DISPID id = s.dispid_of(L"cmd");
  struct flag_case {
    WORD flags;
    int runs;
    VARTYPE result_type;
  };
  // The method bit decides: with both bits set the handler runs once and the result is the text
  // "OK". A property read alone answers a boolean without running anything, and a property write
  // leaves the result empty.
  const flag_case cases[] = {
      {DISPATCH_METHOD, 1, VT_BSTR},
      {DISPATCH_PROPERTYGET, 0, VT_BOOL},
      {DISPATCH_METHOD | DISPATCH_PROPERTYGET, 1, VT_BSTR},
      {DISPATCH_PROPERTYPUT, 0, VT_EMPTY},
  };
  for (const auto& c : cases) {
    r = recorded{};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(call(s, id, c.flags, {platform::bstr_variant(L"x")}, &result), S_OK);
    EXPECT_EQ(r.runs, c.runs) << c.flags;
    EXPECT_EQ(result.vt, c.result_type) << c.flags;
    if (result.vt == VT_BSTR) {
      EXPECT_EQ(platform::bstr_to_wide(result.bstrVal), L"OK");
    }
    if (result.vt == VT_BOOL) {
      // The raw value is 1, not VARIANT_TRUE, which is -1.
      EXPECT_EQ(result.boolVal, 1);
    }
    VariantClear(&result);
  }
}

TEST(ie_cmd_socket, unknown_dispids_and_the_download_control_ambient) {
  ie_cmd_socket s;
  recorded r;
  s.reg_cmd(L"cmd", recorder(r));
  VARIANT result;
  VariantInit(&result);
  // An unknown id is no error: the call succeeds, and the result stays as VariantInit left it.
  EXPECT_EQ(call(s, 999999, DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_EMPTY);
  EXPECT_EQ(call(s, DISPID_AMBIENT_DLCONTROL, DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 112);
  EXPECT_EQ(r.runs, 0);
  // A caller that wants no result passes null, which must be accepted here too.
  EXPECT_EQ(call(s, DISPID_AMBIENT_DLCONTROL, DISPATCH_PROPERTYGET, {}, nullptr), S_OK);
}

TEST(ie_cmd_socket, arguments_arrive_in_call_order_and_non_text_gets_its_script_text) {
  ie_cmd_socket s;
  recorded r;
  s.reg_cmd(L"cmd", recorder(r));
  const DISPID id = s.dispid_of(L"cmd");
  VARIANT real;
  VariantInit(&real);
  real.vt = VT_R8;
  real.dblVal = 1.5;
  VARIANT flag;
  VariantInit(&flag);
  flag.vt = VT_BOOL;
  flag.boolVal = VARIANT_TRUE;
  // Last first: the page called cmd('a', 'b', 7, 1.5, true).
  EXPECT_EQ(call(s, id, DISPATCH_METHOD,
                 {flag, real, i4(7), platform::bstr_variant(L"b"), platform::bstr_variant(L"a")}, nullptr),
            S_OK);
  EXPECT_EQ(r.args, (std::vector<std::wstring>{L"a", L"b", L"7", L"1.5", L"true"}));
  r = recorded{};
  // A call without arguments still runs the handler, with an empty list.
  EXPECT_EQ(call(s, id, DISPATCH_METHOD, {}, nullptr), S_OK);
  EXPECT_EQ(r.runs, 1);
  EXPECT_TRUE(r.args.empty());
}

TEST(ie_cmd_socket, arguments_of_other_types_are_refused_without_running_the_handler) {
  ie_cmd_socket s;
  recorded r;
  s.reg_cmd(L"cmd", recorder(r));
  for (VARTYPE t : {VT_EMPTY, VT_NULL, VT_DISPATCH, VT_UNKNOWN, VT_ERROR}) {
    VARIANT odd;
    VariantInit(&odd);
    odd.vt = t;
    UINT arg_error = 99;
    VARIANT result;
    VariantInit(&result);
    // The odd value stands first in the array, so it is the page's second argument. The reported
    // index counts in array order, hence 0; the 99 set before shows that it was written. The valid
    // "a" does not save the call.
    EXPECT_EQ(call(s, s.dispid_of(L"cmd"), DISPATCH_METHOD, {odd, platform::bstr_variant(L"a")}, &result, &arg_error),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(arg_error, 0u);
    EXPECT_EQ(r.runs, 0);
    VariantClear(&result);
  }
}

TEST(ie_cmd_socket, a_command_registered_twice_keeps_its_first_handler_and_the_counter_grows) {
  ie_cmd_socket s;
  recorded first, second;
  const DISPID before = ie_cmd_socket::next_dispid();
  s.reg_cmd(L"cmd", recorder(first));
  s.reg_cmd(L"cmd", recorder(second));
  // The second registration uses up an id although its handler is dropped, so the counter moves by
  // two while the name keeps the first id.
  EXPECT_EQ(ie_cmd_socket::next_dispid(), before + 2);
  EXPECT_EQ(s.dispid_of(L"cmd"), before);
  EXPECT_EQ(call(s, before, DISPATCH_METHOD, {}, nullptr), S_OK);
  EXPECT_EQ(first.runs, 1);
  EXPECT_EQ(second.runs, 0);
}

TEST(ie_cmd_socket, dispids_of_an_earlier_document_find_nothing_in_the_next) {
  recorded old_doc, new_doc;
  ie_cmd_socket first;
  first.reg_cmd(L"cmd", recorder(old_doc));
  const DISPID kept = first.dispid_of(L"cmd");
  ie_cmd_socket second;
  second.reg_cmd(L"cmd", recorder(new_doc));
  EXPECT_GT(second.dispid_of(L"cmd"), kept);
  // The first socket is still alive here, but its id means nothing to the second. Since ids are
  // not reused between sockets, a late call from an old page cannot hit a different command.
  EXPECT_EQ(call(second, kept, DISPATCH_METHOD, {}, nullptr), S_OK);
  EXPECT_EQ(new_doc.runs, 0);
  EXPECT_EQ(old_doc.runs, 0);
}

TEST(ie_cmd_socket, a_throwing_handler_does_not_leave_invoke) {
  ie_cmd_socket s;
  int runs = 0;
  s.reg_cmd(L"bad", [&runs](std::vector<std::wstring>*) {
    ++runs;
    throw std::runtime_error("handler failed");
  });
  VARIANT result;
  VariantInit(&result);
  // The exception must end inside Invoke, as COM callers expect an HRESULT and not a C++
  // exception. The call still reports success.
  EXPECT_EQ(call(s, s.dispid_of(L"bad"), DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(runs, 1);
  VariantClear(&result);
}

TEST(ie_cmd_socket, interfaces_and_uncounted_references) {
  ie_cmd_socket s;
  // Starts non-null so that the failing query below can be seen to clear it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(s.QueryInterface(IID_IDispatch, &out), S_OK);
  EXPECT_EQ(out, static_cast<IDispatch*>(&s));
  EXPECT_EQ(s.QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // The count is a constant 1, so the socket can live on the stack and the successful query above
  // needs no matching Release.
  EXPECT_EQ(s.AddRef(), 1u);
  EXPECT_EQ(s.Release(), 1u);
  EXPECT_EQ(s.GetTypeInfoCount(nullptr), E_NOTIMPL);
}

TEST(op_support_plugin, answers_of_the_two_handlers) {
  auto* base = new cube_ui::op_support_plugin();
  auto* extend = new cube_ui::ie_extend_plugin();
  // A new handler starts at zero references; this first AddRef is what lets the final Release
  // return 0.
  base->AddRef();
  extend->AddRef();
  EXPECT_EQ(base->ShowContextMenu(0, nullptr, nullptr, nullptr), E_NOTIMPL);
  // S_OK tells the browser control that the host dealt with the menu, so it shows none of its own.
  EXPECT_EQ(extend->ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK);
  IDispatch* external = nullptr;
  EXPECT_EQ(extend->GetExternal(&external), S_OK);
  EXPECT_EQ(external, static_cast<IDispatch*>(&extend->socket()));
  void* out = nullptr;
  EXPECT_EQ(extend->QueryInterface(cube_ui::IID_IDocHostShowUI, &out), S_OK);
  ASSERT_NE(out, nullptr);
  // The query added a second reference; releasing it through the other interface brings the shared
  // count back to 1.
  EXPECT_EQ(static_cast<cube_ui::IDocHostShowUI*>(out)->Release(), 1u);
  EXPECT_EQ(extend->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(extend->GetHostInfo(nullptr), E_NOTIMPL);
  EXPECT_EQ(base->Release(), 0u);
  EXPECT_EQ(extend->Release(), 0u);
}

TEST(variant_script_text, values_a_script_would_write) {
  struct text_case {
    VARTYPE vt;
    double real;
    LONG integer;
    const wchar_t* text;
  };
  // Numbers follow JavaScript: the shortest digits that read back (0.1), no fraction for whole
  // values (7), and an exponent with a plus sign from 1e21 on.
  const text_case cases[] = {
      {VT_I4, 0, -42, L"-42"},    {VT_R8, 0.1, 0, L"0.1"},   {VT_R8, 7, 0, L"7"},
      {VT_R8, 1e21, 0, L"1e+21"}, {VT_BOOL, 0, 0, L"false"},
  };
  for (const auto& c : cases) {
    VARIANT v;
    VariantInit(&v);
    v.vt = c.vt;
    if (c.vt == VT_R8) v.dblVal = c.real;
    if (c.vt == VT_I4) v.lVal = c.integer;
    std::wstring out;
    EXPECT_TRUE(platform::variant_script_text(v, out));
    EXPECT_EQ(out, c.text);
  }
}

}  // namespace

// The socket object's COM shape: its interfaces and slots, its connection
// point, aggregation, its class object, and the library's unloading.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/com/com_library.h"
#include "socket_test_support.h"

namespace {

using socket_test::ferrasol_library;
using socket_test::ferrasol_loaded;
using socket_test::started_environment;
using socket_test::test_cube;

// A COM object of the test's own, counting its references, that answers
// the IIDs it is given (and IUnknown).
class test_object final : public IUnknown {
 public:
  // Takes the IIDs to answer besides IUnknown; an empty list makes an object that offers no other
  // interface.
  explicit test_object(std::vector<IID> answers) : answers_(std::move(answers)) {}
  // Gives the same pointer for each known IID, which holds only while callers use no more than the
  // three IUnknown methods. A failure writes null and counts nothing.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    bool known = iid == IID_IUnknown;
    for (const IID& answer : answers_) known = known || iid == answer;
    *out = known ? this : nullptr;
    if (!known) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  // Starts at 1 for the test's own reference, so anything above that is held by the code being
  // tested. Public, so that tests can read it directly.
  std::atomic<ULONG> refs{1};

 private:
  std::vector<IID> answers_;
};

// A socket made through the library's class object.
Icube_socket* make_socket(const ferrasol_library& library) {
  // Returns a socket with exactly one reference, which the caller must release. The class object
  // is released here already; the socket does not need it.
  IClassFactory* factory = nullptr;
  EXPECT_EQ(library.get_class_object(CLSID_com_cube_socket, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  Icube_socket* socket = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_Icube_socket, reinterpret_cast<void**>(&socket)), S_OK);
  factory->Release();
  return socket;
}

TEST(socket_object, answers_its_four_interfaces_and_no_other) {
  ferrasol_library library;
  Icube_socket* socket = make_socket(library);
  const struct {
    IID iid;
    HRESULT expected;
  } cases[] = {
      {IID_IUnknown, S_OK},
      {IID_IDispatch, S_OK},
      {IID_Icube_socket, S_OK},
      {IID_IConnectionPointContainer, S_OK},
      {IID_IClassFactory, E_NOINTERFACE},
      {IID_IConnectionPoint, E_NOINTERFACE},
      {DIID__Icom_socketEvents, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    // Starts as a non-null value, so a null after a refusal must have been written by the call.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(socket->QueryInterface(c.iid, &out), c.expected) << platform::guid_to_string(c.iid);
    if (c.expected == S_OK) {
      ASSERT_NE(out, nullptr);
      // Every COM interface begins with the IUnknown methods, so any of them can be released this
      // way without knowing its type.
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  // The dual interface is one pointer; IUnknown gives the object's identity.
  void* dispatch = nullptr;
  socket->QueryInterface(IID_IDispatch, &dispatch);
  EXPECT_EQ(dispatch, static_cast<void*>(socket));
  void* first = nullptr;
  void* second = nullptr;
  // Asked through two different interfaces, IUnknown must be the same pointer: COM compares
  // objects by it.
  socket->QueryInterface(IID_IUnknown, &first);
  static_cast<IDispatch*>(dispatch)->QueryInterface(IID_IUnknown, &second);
  EXPECT_EQ(first, second);
  static_cast<IUnknown*>(first)->Release();
  static_cast<IUnknown*>(second)->Release();
  static_cast<IUnknown*>(dispatch)->Release();
  EXPECT_EQ(socket->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  // Zero shows that each reference taken above was given back; a leaked one would leave a higher
  // count.
  EXPECT_EQ(socket->Release(), 0u);
}

TEST(socket_object, dispatch_slots_give_no_type_information_and_bind_nothing) {
  ferrasol_library library;
  Icube_socket* socket = make_socket(library);
  // Not 0, so that the zero expected below has to be written by the call.
  UINT count = 7;
  EXPECT_EQ(socket->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(socket->GetTypeInfoCount(nullptr), E_POINTER);
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
  EXPECT_EQ(socket->GetTypeInfo(0, 0, &info), E_NOTIMPL);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(socket->GetIDsOfNames(IID_IUnknown, nullptr, 0, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(socket->Invoke(1, IID_IUnknown, 0, 1, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  socket->Release();
}

// What a cube built by another compiler does: call through the slot
// numbers of the interface's table.
TEST(socket_object, slots_7_to_9_are_the_socket_methods_in_the_designed_order) {
  // Reading a record and posting a notice both need a started environment.
  started_environment environment;
  ferrasol_library library;
  Icube_socket* socket = make_socket(library);
  // The object begins with the address of its method table. Slots 0 to 2 belong to IUnknown and 3
  // to 6 to IDispatch, so the socket's own methods start at 7.
  void** slots = *reinterpret_cast<void***>(socket);

  // A plain function pointer takes the object as an explicit first argument, where a method call
  // passes it unseen. Slot 3 checks this way of calling before the socket's own slots are tried.
  auto type_info_count = reinterpret_cast<HRESULT (*)(Icube_socket*, UINT*)>(slots[3]);
  UINT count = 9;
  EXPECT_EQ(type_info_count(socket, &count), S_OK);
  EXPECT_EQ(count, 0u);

  // The signature must match the interface exactly, as the casts remove every check by the
  // compiler.
  auto get_context_data = reinterpret_cast<HRESULT (*)(Icube_socket*, BSTR, BYTE*, int*)>(slots[7]);
  BSTR key = SysAllocString(u"run_status");
  BYTE buffer[512];
  int length = sizeof buffer;
  EXPECT_EQ(get_context_data(socket, key, buffer, &length), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(length)), environment.status.to_string());
  SysFreeString(key);

  auto reserved_call = reinterpret_cast<HRESULT (*)(Icube_socket*, std::int32_t, std::int32_t)>(slots[8]);
  EXPECT_EQ(reserved_call(socket, 5, 6), S_OK);

  auto post_notice = reinterpret_cast<HRESULT (*)(Icube_socket*, BSTR, int, BSTR, BSTR)>(slots[9]);
  BSTR from = SysAllocString(u"slot_cube");
  BSTR content = SysAllocString(u"x@CALL_BACK@y");
  // A null title is accepted; the sender, level and split content are checked below.
  EXPECT_EQ(post_notice(socket, from, 4, nullptr, content), S_OK);
  SysFreeString(from);
  SysFreeString(content);
  auto notice = orvia::notice_queue::ins()->top();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->from, L"slot_cube");
  EXPECT_EQ(notice->level, 4);
  EXPECT_EQ(notice->content, L"x");
  EXPECT_EQ(notice->callback, L"y");
  socket->Release();
}

TEST(socket_object, the_one_connection_point_keeps_sinks_and_lets_them_go) {
  ferrasol_library library;
  Icube_socket* socket = make_socket(library);
  IConnectionPointContainer* container = nullptr;
  ASSERT_EQ(socket->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);

  IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(1);
  // The container knows the events interface only; for another one it answers with an error and a
  // null pointer.
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point, nullptr);
  EXPECT_EQ(container->EnumConnectionPoints(nullptr), E_NOTIMPL);
  ASSERT_EQ(container->FindConnectionPoint(DIID__Icom_socketEvents, &point), S_OK);

  IID iid{};
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, DIID__Icom_socketEvents);
  IConnectionPointContainer* back = nullptr;
  EXPECT_EQ(point->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back, container);
  back->Release();

  test_object sink({DIID__Icom_socketEvents});
  test_object deaf({});
  DWORD cookie = 0;
  // The sink does not offer the events interface, so it is refused, and its count of 1 shows that
  // no reference was kept.
  EXPECT_EQ(point->Advise(&deaf, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(deaf.refs.load(), 1u);
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  EXPECT_GT(cookie, 0u);
  // The connection holds one reference of its own beside the test's.
  EXPECT_EQ(sink.refs.load(), 2u);
  // A cookie that was not handed out must not end the connection of another sink.
  EXPECT_EQ(point->Unadvise(cookie + 1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(sink.refs.load(), 1u);
  // A cookie is good for one Unadvise; the second finds no connection.
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);

  // A sink still advised is let go with the object.
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  // Giving back the point and the container does not end the connection. The sink stays at 2 until
  // the socket itself is freed and lets it go.
  point->Release();
  container->Release();
  EXPECT_EQ(sink.refs.load(), 2u);
  EXPECT_EQ(socket->Release(), 0u);
  EXPECT_EQ(sink.refs.load(), 1u);
}

TEST(socket_object, an_aggregated_socket_counts_on_its_outer_object) {
  ferrasol_library library;
  IClassFactory* factory = nullptr;
  ASSERT_EQ(library.get_class_object(CLSID_com_cube_socket, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  test_object outer({});
  void* out = reinterpret_cast<void*>(1);
  // Under an outer object only IUnknown may be asked for at creation, because the outer object
  // needs the inner one's own IUnknown to control its life.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_Icube_socket, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);

  IUnknown* inner = nullptr;
  // This pointer is the inner object's own IUnknown. It keeps a count apart from the outer
  // object's, and its holder must release it.
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  factory->Release();
  Icube_socket* socket = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_Icube_socket, reinterpret_cast<void**>(&socket)), S_OK);
  EXPECT_EQ(outer.refs.load(), 2u);  // the interface's reference is the outer object's
  void* identity = nullptr;
  // A query through the socket's interface goes on to the outer object, which answers IUnknown
  // with itself.
  socket->QueryInterface(IID_IUnknown, &identity);
  EXPECT_EQ(identity, static_cast<void*>(&outer));
  static_cast<IUnknown*>(identity)->Release();
  socket->Release();
  EXPECT_EQ(outer.refs.load(), 1u);
  // No interface is held any more, but the inner object still lives, so the library must stay.
  EXPECT_EQ(library.can_unload_now(), S_FALSE);
  // The inner object's own count reaches zero and frees it, and the library becomes free to
  // unload.
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(library.can_unload_now(), S_OK);
}

TEST(socket_object, the_class_object_serves_only_the_socket_class) {
  ferrasol_library library;
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(library.get_class_object(IID_IDispatch, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(library.get_class_object(CLSID_com_cube_socket, IID_IClassFactory, nullptr), E_POINTER);
  // Here the class is right but the interface is not, which gives a different error from an
  // unknown class.
  EXPECT_EQ(library.get_class_object(CLSID_com_cube_socket, IID_IDispatch, &out), E_NOINTERFACE);
  // The refused requests above must not have left a reference behind.
  EXPECT_EQ(library.can_unload_now(), S_OK);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(library.get_class_object(CLSID_com_cube_socket, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(library.can_unload_now(), S_FALSE);  // a held class object keeps the library
  EXPECT_EQ(factory->LockServer(1), S_OK);
  factory->Release();
  EXPECT_EQ(library.can_unload_now(), S_FALSE);  // so does a server lock
  // The lock belongs to the library and not to one class object, so it can be undone through a
  // class object fetched later.
  library.get_class_object(CLSID_com_cube_socket, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  EXPECT_EQ(factory->LockServer(0), S_OK);
  factory->Release();
  EXPECT_EQ(library.can_unload_now(), S_OK);
}

TEST(socket_object, can_unload_now_follows_the_objects_and_unused_libraries_are_unloaded) {
  socket_test::register_socket_class();
  // The unload checks below mean something only if no earlier test has left the library loaded.
  ASSERT_FALSE(ferrasol_loaded());
  {
    test_cube cube;
    // Two sockets, so that closing the first shows the library staying for the second.
    ASSERT_EQ(cube.open_socket(0), S_OK);
    ASSERT_EQ(cube.open_socket(1), S_OK);
    ASSERT_TRUE(ferrasol_loaded());
    ferrasol_library library;  // another reference to the loaded library, to ask it
    EXPECT_EQ(library.can_unload_now(), S_FALSE);
    platform::co_free_unused_libraries_ex(0);  // objects live: the library stays, even without a delay
    EXPECT_TRUE(ferrasol_loaded());
    EXPECT_EQ(cube.reserved(1, 2, 0), S_OK);

    EXPECT_EQ(cube.close_socket(0), 0u);
    // One socket is still open, so the answer must not change yet.
    EXPECT_EQ(library.can_unload_now(), S_FALSE);
    EXPECT_EQ(cube.close_socket(1), 0u);
    EXPECT_EQ(library.can_unload_now(), S_OK);
  }
  // The test's own reference ended with the block above. Unused does not mean unloaded: that takes
  // a call to free the libraries.
  EXPECT_TRUE(ferrasol_loaded());  // COM still holds it
  platform::co_free_unused_libraries_ex(0);  // no thread is inside it
  EXPECT_FALSE(ferrasol_loaded());

  // A later creation loads it again.
  test_cube cube;
  ASSERT_EQ(cube.open_socket(), S_OK);
  EXPECT_TRUE(ferrasol_loaded());
  cube.close_socket();
  platform::co_free_unused_libraries_ex(0);  // no thread is inside it
  EXPECT_FALSE(ferrasol_loaded());
}

TEST(socket_object, creating_while_another_thread_frees_unused_libraries_never_loses_a_server_in_use) {
  socket_test::register_socket_class();
  std::atomic<bool> done{false};
  // Frees over and over while the loop below creates, to hit the moment when a library is already
  // found but has no object yet. Unloading it then would take the code away from under the
  // creation.
  std::thread freer([&] {
    while (!done.load()) platform::co_free_unused_libraries();  // with the delay, as the memory task frees
  });
  for (int n = 0; n < 200; ++n) {
    Icube_socket* socket = nullptr;
    ASSERT_EQ(platform::co_create_instance(CLSID_com_cube_socket, nullptr, IID_Icube_socket,
                                           reinterpret_cast<void**>(&socket)),
              S_OK);
    EXPECT_EQ(socket->reserved_call(n, n), S_OK);  // its code is still there
    // Releasing in each round leaves the library unused again, so all 200 creations meet that
    // moment anew.
    EXPECT_EQ(socket->Release(), 0u);
  }
  // The thread has to end before the last call, which frees without a delay and relies on nobody
  // being inside the library.
  done = true;
  freer.join();
  platform::co_free_unused_libraries_ex(0);  // no thread is inside it
  EXPECT_FALSE(ferrasol_loaded());
}

TEST(socket_object, references_counted_from_several_threads_free_the_object_once) {
  started_environment environment;
  ferrasol_library library;
  Icube_socket* socket = make_socket(library);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The threads share the plain pointer; the reference held by the main thread keeps the object
    // alive until they have all ended.
    threads.emplace_back([socket, t] {
      BSTR from = SysAllocString(u"thread_cube");
      BSTR content = SysAllocString(u"c@CALL_BACK@cb");
      for (int n = 0; n < 2000; ++n) {
        // Each round adds one reference and gives it back, so the count is 1 again at the end if
        // no update was lost.
        socket->AddRef();
        // True for n = 0, 100, ... 1900, which makes 20 posts in each thread.
        if (n % 100 == 0) socket->post_notice(from, t, nullptr, content);
        socket->Release();
      }
      SysFreeString(from);
      SysFreeString(content);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(library.can_unload_now(), S_FALSE);
  // A lost increment would have freed the object too early, and a lost decrement would leave a
  // count above zero here.
  EXPECT_EQ(socket->Release(), 0u);
  EXPECT_EQ(library.can_unload_now(), S_OK);
  // 4 threads with 20 posts each: every notice posted at the same time as others has reached the
  // store.
  EXPECT_EQ(environment.store->get_total_cnt(orvia::notice_msg::all_notices), 80);
}

}  // namespace

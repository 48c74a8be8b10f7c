// The permission manager: its pending requests, its answers without the
// application's handlers and through them, and the device, USB and
// Bluetooth paths.
#include "browser/embedder_permission_manager.h"

#include <optional>
#include <string>
#include <vector>

#include "browser/embedder_browser_context.h"
#include "common/embedder_path_keys.h"
#include "common/test/node_test_environment.h"
#include "engine/base/bind.h"
#include "engine/base/scoped_path_override.h"
#include "engine/base/test/task_environment.h"
#include "engine/content/browser/render_frame_host.h"
#include "engine/os/geolocation_control.h"
#include "gtest/gtest.h"

namespace vornelle {
namespace {

using Status = EmbedderPermissionManager::Status;
using Statuses = EmbedderPermissionManager::Statuses;
using engine::PermissionType;
namespace keys = permission_details;

// The plain numbers that response callbacks are run with and that Statuses lists are compared
// with. Single requests and checks are compared with the Status enum instead.
constexpr int32_t kGranted = 0;
constexpr int32_t kDenied = 1;

// A frame host without a page: a main frame with nothing committed.
class PermissionManagerTest : public ::testing::Test {
 protected:
  // Returns what the callback has delivered by the time RequestWithDetails returns, or nullopt if
  // nothing came. The callback points at the local `answer`, so use this only where the request is
  // settled within the call. With a handler that keeps its response, a later answer would write to
  // a local that is gone; RequestList takes the caller's variable for those cases.
  std::optional<Status> Request(EmbedderPermissionManager& manager,
                                PermissionType type,
                                engine::RenderFrameHost* frame) {
    std::optional<Status> answer;
    manager.RequestWithDetails(
        type, frame, engine::CanonicalUrl("https://example.test/page"),
        /*user_gesture=*/false, {},
        engine::BindOnce([](std::optional<Status>* answer,
                            Status status) { *answer = status; },
                         &answer));
    return answer;
  }

  // Requests `types` for `frame_`; the answer lands in `answer`.
  void RequestList(EmbedderPermissionManager& manager,
                   std::vector<PermissionType> types,
                   std::optional<Statuses>* answer) {
    EmbedderPermissionManager::RequestDescription description;
    description.permissions = std::move(types);
    manager.RequestListWithDetails(
        &frame_, description, {},
        engine::BindOnce([](std::optional<Statuses>* answer,
                            const Statuses& statuses) { *answer = statuses; },
                         answer));
  }

  // Denials for dropped callbacks arrive as tasks, so a test has to run this environment to see
  // them. Declared before `frame_`, it is destroyed after it.
  engine::test::TaskEnvironment task_environment_;
  engine::RenderFrameHost frame_{7, 11, nullptr};
};

// What a request handler was called with; the response callbacks are kept.
struct HandlerCall {
  PermissionType type;
  // Holding a copy keeps the permission open. Once the last copy is gone without having been run,
  // the permission is denied, so clearing the vector of calls is itself an answer.
  EmbedderPermissionManager::ResponseCallback response;
  // The requesting URL, a bar, then "main" or "sub". "none" on either side means the key was
  // missing, while an empty URL leaves nothing before the bar.
  std::string details;
};

// The handler only records and never answers, so a request stays pending until the test runs or
// drops the kept response. It writes through a raw pointer: `calls` must outlive the last request
// made through it.
EmbedderPermissionManager::PermissionRequestHandler RecordingHandler(
    std::vector<HandlerCall>* calls) {
  return engine::BindRepeating(
      [](std::vector<HandlerCall>* calls, engine::WebContents*,
         PermissionType type,
         EmbedderPermissionManager::ResponseCallback response,
         const engine::GenericValue& details) {
        const engine::GenericValue::Dict* dict = details.GetIfDict();
        const std::string* url =
            dict ? dict->FindString(keys::kRequestingUrl) : nullptr;
        std::optional<bool> main =
            dict ? dict->FindBool(keys::kIsMainFrame) : std::nullopt;
        calls->push_back({type, response,
                          (url ? *url : "none") + "|" +
                              (main ? (*main ? "main" : "sub") : "none")});
      },
      calls);
}

TEST_F(PermissionManagerTest,
       DefaultsGrantRequestsAndAllButAutomaticFullscreenChecks) {
  EmbedderPermissionManager manager;
  engine::GeolocationControl geolocation;
  // Set before any request, because granting geolocation opts the user in through this control,
  // and the test watches that flag.
  manager.SetGeolocationControlForTesting(&geolocation);
  const engine::CanonicalUrl origin("https://example.test/");
  // [type, check granted]; every request is granted
  const struct {
    PermissionType type;
    bool check;
  } kCases[] = {
      {PermissionType::kFullscreen, true},
      {PermissionType::kPointerLock, true},
      {PermissionType::kAudioCapture, true},
      {PermissionType::kSerial, true},
      {PermissionType::kAutomaticFullscreen, false},
  };
  for (const auto& each : kCases) {
    // Puts the number of the type in a failure message, as all rows share the same two
    // expectations.
    SCOPED_TRACE(static_cast<int>(each.type));
    EXPECT_EQ(Request(manager, each.type, &frame_), Status::kGranted);
    // Asked without a frame and without a handler. Automatic fullscreen is the row where the two
    // answers differ: the request is granted, the check is refused.
    EXPECT_EQ(manager.CheckWithDetails(each.type, nullptr, origin, {}),
              each.check);
  }
  // None of the requests so far was for geolocation, so the flag must still be off. This makes the
  // later change attributable to the one request that follows.
  EXPECT_FALSE(geolocation.user_opted_in());
  std::optional<Statuses> answer;
  EmbedderPermissionManager::RequestDescription description;
  description.permissions = {PermissionType::kGeolocation,
                             PermissionType::kVideoCapture};
  // The engine's entry point takes a list as well. Without a handler it answers within the call,
  // one status per permission.
  manager.OnEngineRequest(
      &frame_, description,
      engine::BindOnce([](std::optional<Statuses>* answer,
                          const Statuses& statuses) { *answer = statuses; },
                       &answer));
  EXPECT_EQ(answer, (Statuses{kGranted, kGranted}));
  EXPECT_TRUE(geolocation.user_opted_in());
  // Nothing asked: an empty answer at once, handler or not.
  for (bool with_handler : {false, true}) {
    std::vector<HandlerCall> calls;
    if (with_handler)
      manager.SetRequestHandler(RecordingHandler(&calls));
    // Back to nullopt, which differs from an empty list: the expectation below holds only if the
    // callback really ran with no statuses.
    answer.reset();
    RequestList(manager, {}, &answer);
    EXPECT_EQ(answer, Statuses{});
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(PermissionManagerTest, RequestsWithoutAFrameAreDenied) {
  EmbedderPermissionManager manager;
  std::vector<HandlerCall> calls;
  for (bool with_handler : {false, true}) {
    if (with_handler)
      manager.SetRequestHandler(RecordingHandler(&calls));
    // The missing frame settles it before the handler is consulted, so the result is the same in
    // both rounds and nothing gets recorded.
    EXPECT_EQ(Request(manager, PermissionType::kNotifications, nullptr),
              Status::kDenied);
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(PermissionManagerTest, HandlerAnswersEachPermissionOfARequest) {
  EmbedderPermissionManager manager;
  std::vector<HandlerCall> calls;
  manager.SetRequestHandler(RecordingHandler(&calls));
  std::optional<Statuses> answer;
  RequestList(manager,
              {PermissionType::kGeolocation, PermissionType::kVideoCapture},
              &answer);
  // An assertion that stops the test, since the lines below index into the vector. One request for
  // two permissions makes two handler calls, in the order of the list.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].type, PermissionType::kGeolocation);
  EXPECT_EQ(calls[1].type, PermissionType::kVideoCapture);
  // The URL key is there but empty, as the frame has nothing committed; a missing key would read
  // "none|main".
  EXPECT_EQ(calls[0].details, "|main");
  EXPECT_EQ(calls[1].details, calls[0].details);
  // Answering the second leaves it waiting; the first completes it.
  calls[1].response.Run(kGranted);
  EXPECT_FALSE(answer);
  calls[0].response.Run(kDenied);
  // Statuses stand at the position of their permission, not in the order of the answers:
  // geolocation was answered last but comes first.
  EXPECT_EQ(answer, (Statuses{kDenied, kGranted}));
  EXPECT_FALSE(manager.HasPendingRequestsForTesting());
  // Late and repeated answers change nothing.
  calls[0].response.Run(kGranted);
  EXPECT_EQ(answer, (Statuses{kDenied, kGranted}));

  // A second answer for one index counts: the request completes with what
  // it holds then.
  calls.clear();
  // Cleared so that the result of the first request cannot pass for that of the second.
  answer.reset();
  RequestList(manager, {PermissionType::kMidi, PermissionType::kSensors},
              &answer);
  calls[0].response.Run(kGranted);
  calls[0].response.Run(kGranted);
  // Two permissions mean two answers are awaited. Both runs go to index 0 and use up the count, so
  // the request completes while index 1 still holds its initial value, denied.
  EXPECT_EQ(answer, (Statuses{kGranted, kDenied}));
}

TEST_F(PermissionManagerTest, DroppedResponseCallbacksDeny) {
  EmbedderPermissionManager manager;
  std::vector<HandlerCall> calls;
  manager.SetRequestHandler(RecordingHandler(&calls));
  std::optional<Statuses> answer;
  RequestList(manager,
              {PermissionType::kGeolocation, PermissionType::kVideoCapture},
              &answer);
  calls[1].response.Run(kGranted);
  // The copies of the first callback go unrun: that permission is denied.
  EmbedderPermissionManager::ResponseCallback copy = calls[0].response;
  // Drops the recorded responses, but `copy` still holds the first one, so the request goes on
  // waiting.
  calls.clear();
  EXPECT_FALSE(answer);
  copy = {};
  // From a task: the last copy may go while garbage is collected.
  EXPECT_FALSE(answer);
  // Runs the posted denial. It fills index 0 and completes the request, and the grant already
  // given for index 1 is kept.
  task_environment_.RunUntilIdle();
  EXPECT_EQ(answer, (Statuses{kDenied, kGranted}));

  // A handler that keeps nothing: denied.
  manager.SetRequestHandler(
      engine::BindRepeating([](engine::WebContents*, PermissionType,
                               EmbedderPermissionManager::ResponseCallback,
                               const engine::GenericValue&) {}));
  std::optional<Statuses> dropped;
  // The response is passed by value and dies when the handler returns, so the denial is already
  // posted when this call ends.
  RequestList(manager, {PermissionType::kFullscreen}, &dropped);
  task_environment_.RunUntilIdle();
  EXPECT_EQ(dropped, Statuses{kDenied});
}

TEST_F(PermissionManagerTest,
       EmptyHandlerAnswersPendingRequestsWithTheirResults) {
  EmbedderPermissionManager manager;
  std::vector<HandlerCall> calls;
  manager.SetRequestHandler(RecordingHandler(&calls));
  std::optional<Statuses> first, second;
  RequestList(manager, {PermissionType::kMidi, PermissionType::kSensors},
              &first);
  RequestList(manager, {PermissionType::kNfc, PermissionType::kAr}, &second);
  // The handler calls of both requests share one vector: 0 and 1 belong to the first, 2 and 3 to
  // the second. This grants kAr, and kNfc stays open.
  calls[3].response.Run(kGranted);
  // A new handler leaves them to the old callbacks.
  std::vector<HandlerCall> later;
  manager.SetRequestHandler(RecordingHandler(&later));
  EXPECT_FALSE(first);
  EXPECT_TRUE(manager.HasPendingRequestsForTesting());
  // Removing the handler completes what is pending instead of leaving it open. Permissions without
  // an answer are denied, and those already answered keep their result, hence denied and granted
  // for the second request.
  manager.SetRequestHandler({});
  EXPECT_EQ(first, (Statuses{kDenied, kDenied}));
  EXPECT_EQ(second, (Statuses{kDenied, kGranted}));
  EXPECT_FALSE(manager.HasPendingRequestsForTesting());
  // The old callbacks find nothing any more; requests are granted again.
  calls[0].response.Run(kGranted);
  calls.clear();
  EXPECT_EQ(first, (Statuses{kDenied, kDenied}));
  // With no handler set, the default applies again, and it answers within the call as Request
  // needs.
  EXPECT_EQ(Request(manager, PermissionType::kFullscreen, &frame_),
            Status::kGranted);
}

TEST_F(PermissionManagerTest, ADestroyedManagerIgnoresLateAnswers) {
  std::vector<HandlerCall> calls;
  std::optional<Statuses> answer;
  {
    // The inner scope ends the manager while its request is pending and the response is still held
    // in `calls`.
    EmbedderPermissionManager manager;
    manager.SetRequestHandler(RecordingHandler(&calls));
    RequestList(manager, {PermissionType::kMidi}, &answer);
  }
  // The response outlives its manager and must cope with that, both when it is run here and when
  // it is dropped on the next line. The request's own callback is never run, so `answer` stays
  // empty.
  calls[0].response.Run(kGranted);
  calls.clear();
  EXPECT_FALSE(answer);
}

TEST_F(PermissionManagerTest, CheckHandlerGetsTheFrameAndMediaDetails) {
  EmbedderPermissionManager manager;
  std::vector<std::string> seen;
  manager.SetCheckHandler(engine::BindRepeating(
      [](std::vector<std::string>* seen, engine::WebContents*,
         PermissionType type, const engine::CanonicalUrl& url,
         const engine::GenericValue& details) {
        // Dereferenced without a test: every check has to pass a dictionary, even one without a
        // frame.
        const engine::GenericValue::Dict& dict = *details.GetIfDict();
        const std::string* requesting = dict.FindString(keys::kRequestingUrl);
        const std::string* media = dict.FindString(keys::kMediaType);
        const std::string* embedding = dict.FindString(keys::kEmbeddingOrigin);
        // Five fields joined by bars: the checked URL, the requesting URL, the main frame flag,
        // the media type and the embedding origin. A "-" marks a missing key, except for the flag,
        // where it means false. That key must be present in every call, as it is read
        // unconditionally.
        seen->push_back(
            url.spec() + "|" + (requesting ? *requesting : "-") + "|" +
            (*dict.FindBool(keys::kIsMainFrame) ? "main" : "-") + "|" +
            (media ? *media : "-") + "|" + (embedding ? *embedding : "-"));
        // The reverse of the defaults for automatic fullscreen and audio capture, so the answers
        // below can only come from the handler.
        return type == PermissionType::kAutomaticFullscreen;
      },
      &seen));
  const engine::CanonicalUrl origin("https://example.test/");
  EXPECT_TRUE(manager.CheckWithDetails(PermissionType::kAutomaticFullscreen,
                                       nullptr, origin, {}));
  // A frame adds the requesting URL, empty here, and the main frame flag. The media type depends
  // on the permission alone, as the video check without a frame shows.
  EXPECT_FALSE(manager.CheckWithDetails(PermissionType::kAudioCapture, &frame_,
                                        origin, {}));
  EXPECT_FALSE(manager.CheckWithDetails(PermissionType::kVideoCapture, nullptr,
                                        origin, {}));
  EXPECT_EQ(manager.StatusForOrigins(PermissionType::kGeolocation, origin,
                                     engine::CanonicalUrl("https://top.test/")),
            Status::kDenied);
  // The origins come in as strings and reach the handler as URLs, with the trailing slash added
  // and the port kept.
  EXPECT_EQ(manager.ResultForOrigins(PermissionType::kAutomaticFullscreen,
                                     "https://a.test", "https://b.test:8443"),
            Status::kGranted);
  // For a worker, its own script URL serves both as the checked URL and as the embedding origin.
  EXPECT_EQ(
      manager.StatusForWorker(PermissionType::kMidi, 7,
                              engine::CanonicalUrl("https://w.test/x.js")),
      Status::kDenied);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "https://example.test/|-|-|-|-",
                      "https://example.test/||main|audio|-",
                      "https://example.test/|-|-|video|-",
                      "https://example.test/|-|-|-|https://top.test/",
                      "https://a.test/|-|-|-|https://b.test:8443/",
                      "https://w.test/x.js|-|-|-|https://w.test/x.js",
                  }));
  // A frame-based query without a frame is denied unasked.
  seen.clear();
  // `seen` was emptied first, so that it shows whether the handler was asked.
  EXPECT_EQ(manager.StatusForFrame(PermissionType::kMidi, nullptr, false),
            Status::kDenied);
  EXPECT_TRUE(seen.empty());
}

TEST_F(PermissionManagerTest, PendingMapDefersRemovalWhileIterating) {
  PendingRequestMap map;
  // Ids count up from 1, which the literal 1 and 2 in the callback below rely on.
  const int32_t a = map.Add(std::make_unique<PendingPermissionRequest>());
  const int32_t b = map.Add(std::make_unique<PendingPermissionRequest>());
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  std::vector<int32_t> visited;
  int32_t added = 0;
  map.ForEach(engine::BindRepeating(
      [](PendingRequestMap* map, std::vector<int32_t>* visited, int32_t* added,
         int32_t id, PendingPermissionRequest* request) {
        visited->push_back(id);
        // Whichever comes first removes both; the other is not visited.
        map->Remove(1);
        map->Remove(2);
        // A removed entry is hidden from Lookup at once, although the object itself is only
        // destroyed after the iteration.
        EXPECT_EQ(map->Lookup(1), nullptr);
        *added = map->Add(std::make_unique<PendingPermissionRequest>());
        // An entry added during the iteration can be looked up immediately, but this round does
        // not visit it.
        EXPECT_NE(map->Lookup(*added), nullptr);
        // The request was removed above, so this read is valid only because destruction is
        // deferred.
        EXPECT_EQ(request->remaining, 0u);  // still alive
      },
      &map, &visited, &added));
  // One visit in all: the other original entry was removed before its turn, and the new entry 3 is
  // left out.
  EXPECT_EQ(visited.size(), 1u);
  EXPECT_EQ(added, 3);
  EXPECT_EQ(map.Lookup(a), nullptr);
  EXPECT_EQ(map.Lookup(b), nullptr);
  EXPECT_TRUE(map.HasLiveEntries());
  map.ForEach(engine::BindRepeating(
      [](PendingRequestMap* map, int32_t, PendingPermissionRequest*) {
        // Clearing from within the iteration follows the same rule: the entries stop counting as
        // live right away.
        map->Clear();
        EXPECT_FALSE(map->HasLiveEntries());
      },
      &map));
  EXPECT_FALSE(map.HasLiveEntries());
  // Ids are not reused, even after Clear: 1 and 2 were removed, 3 was cleared, and the next is 4.
  // An old callback can therefore not hit a newer request by its id.
  EXPECT_EQ(map.Add(std::make_unique<PendingPermissionRequest>()), 4);
}

TEST_F(PermissionManagerTest, BluetoothPairingWithoutAHandlerIsRefused) {
  EmbedderPermissionManager manager;
  std::optional<bool> confirmed;
  auto record = [&confirmed](engine::GenericValue::Dict response) {
    confirmed = response.FindBool(keys::kConfirmed);
  };
  manager.ConfirmBluetoothPairing({}, engine::BindOnce(record));
  // A missing key would give nullopt and fail here, so the refusal is an explicit false, delivered
  // within the call.
  EXPECT_EQ(confirmed, false);
  manager.SetBluetoothPairingHandler(engine::BindRepeating(
      [](const engine::GenericValue::Dict& details,
         EmbedderPermissionManager::PairingCallback callback) {
        engine::GenericValue::Dict response;
        // Confirms only if a pin was passed on, which shows that the details reach the handler and
        // its response reaches the caller.
        response.Set(keys::kConfirmed, details.FindString("pin") != nullptr);
        std::move(callback).Run(std::move(response));
      }));
  engine::GenericValue::Dict details;
  details.Set("pin", "1234");
  manager.ConfirmBluetoothPairing(details, engine::BindOnce(record));
  EXPECT_EQ(confirmed, true);
}

// The device and USB handlers get script objects.
class PermissionManagerScriptTest : public test::NodeTest {
 protected:
  // Vendor and product are the same for every device made here, so two devices differ only by
  // their serial number.
  engine::GenericValue Device(const std::string& serial) {
    engine::GenericValue::Dict device;
    device.Set(EmbedderBrowserContext::kDeviceVendorIdKey, 1);
    device.Set(EmbedderBrowserContext::kDeviceProductIdKey, 2);
    device.Set(EmbedderBrowserContext::kDeviceSerialNumberKey, serial);
    return engine::GenericValue(std::move(device));
  }

  engine::test::TaskEnvironment task_environment_;
  // Points the session data directory elsewhere for the life of the fixture, as the test makes a
  // browser context.
  engine::ScopedPathOverride session_data_{DIR_SESSION_DATA};
};

TEST_F(PermissionManagerScriptTest, DeviceHandlerReplacesTheStoredGrants) {
  EmbedderBrowserContext* context =
      EmbedderBrowserContext::FromPartition("devices", /*in_memory=*/true);
  EmbedderPermissionManager* manager = context->GetPermissionManager();
  // The device handler takes a script object, and the manager needs an isolate to build it.
  manager->SetIsolateForTesting(isolate());
  const std::string origin = "https://example.test";
  const auto usb = PermissionType::kUsb;
  EXPECT_FALSE(
      manager->CheckDevicePermission(usb, origin, Device("a"), nullptr));
  manager->GrantDevicePermission(usb, origin, Device("a"), nullptr);
  EXPECT_TRUE(
      manager->CheckDevicePermission(usb, origin, Device("a"), nullptr));
  // Same vendor and product, other serial: the grant for "a" does not extend to "b".
  EXPECT_FALSE(
      manager->CheckDevicePermission(usb, origin, Device("b"), nullptr));

  std::vector<std::string> seen;
  manager->SetDeviceHandler(engine::BindRepeating(
      [](v8::Isolate* isolate, std::vector<std::string>* seen,
         v8::Local<v8::Object> details) {
        v8::Local<v8::Value> json;
        if (v8::JSON::Stringify(isolate->GetCurrentContext(), details)
                .ToLocal(&json)) {
          seen->push_back(*v8::String::Utf8Value(isolate, json));
        }
        // Refuses everything, including device "a", which has a stored grant.
        return false;
      },
      isolate(), &seen));
  // The handler decides, not the stored grant; a grant is not recorded.
  EXPECT_FALSE(
      manager->CheckDevicePermission(usb, origin, Device("a"), nullptr));
  manager->GrantDevicePermission(usb, origin, Device("b"), nullptr);
  // Exactly one entry: the check asked the handler, the grant for "b" did not.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      R"({"deviceType":"usb","origin":"https://example.test",)"
                      R"("device":{"productId":2,"serialNumber":"a",)"
                      R"("vendorId":1}})"}));
  // A revoke is applied with a handler too.
  manager->RevokeDevicePermission(usb, origin, Device("a"), nullptr);
  // Without a handler the stored grants decide again. "a" is refused because of the revoke, and
  // "b" because its grant was never stored.
  manager->SetDeviceHandler({});
  EXPECT_FALSE(
      manager->CheckDevicePermission(usb, origin, Device("a"), nullptr));
  EXPECT_FALSE(
      manager->CheckDevicePermission(usb, origin, Device("b"), nullptr));
  // Destroys the context and its manager, so neither pointer may be used after this. Tasks left
  // over from that still run below, while the task environment exists.
  EmbedderBrowserContext::DestroyAll();
  task_environment_.RunUntilIdle();
}

TEST_F(PermissionManagerScriptTest, ProtectedUsbClassesAreNamedForTheHandler) {
  EmbedderPermissionManager manager;
  manager.SetIsolateForTesting(isolate());
  const std::vector<uint8_t> classes = {0x03, 0x42};
  // Without a handler the list comes back unchanged.
  EXPECT_EQ(manager.FilterProtectedUsbClasses(classes), classes);
  std::string seen;
  manager.SetProtectedUsbHandler(engine::BindRepeating(
      [](v8::Isolate* isolate, std::string* seen,
         v8::Local<v8::Object> details) {
        v8::Local<v8::Value> json;
        if (v8::JSON::Stringify(isolate->GetCurrentContext(), details)
                .ToLocal(&json)) {
          *seen = *v8::String::Utf8Value(isolate, json);
        }
        // This class was not in the list passed in, so the result shows that the handler's list
        // replaces the original one and is not merely a selection from it.
        return std::vector<uint8_t>{0x08};
      },
      isolate(), &seen));
  EXPECT_EQ(manager.FilterProtectedUsbClasses(classes),
            std::vector<uint8_t>{0x08});
  // Two classes went in and one name came out: a class without a known name is left out of what
  // the handler sees.
  EXPECT_EQ(seen, R"({"protectedClasses":["hid"]})");
}

}  // namespace
}  // namespace vornelle

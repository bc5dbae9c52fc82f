// Feeds arbitrary bytes to dispatch_command as the arguments object, over a
// real database in a temporary folder, and checks what must hold for any
// input: exactly one reply, a string or null in it, the lock free afterwards,
// and a successful write read back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "main/dispatch.h"
#include "main/store.h"
#include "platform/folders.h"
#include "shell/app.h"

namespace {

using quorvane::App;
using quorvane::AppState;
using quorvane::CommandCall;
using quorvane::Reply;
using nlohmann::json;

App* app = nullptr;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "dispatch_fuzz: %s\n", what);
    std::abort();
  }
}

Reply dispatch(std::string name, json arguments) {
  int settled = 0;
  Reply last;
  quorvane::dispatch_command(*app, CommandCall{std::move(name), std::move(arguments),
                                               [&](Reply reply) {
                                                 ++settled;
                                                 last = std::move(reply);
                                               }});
  check(settled == 1, "reply not settled exactly once");
  check(last.value.is_string() || (last.success && last.value.is_null()),
        "reply is neither a string nor a successful null");
  AppState* state = app->state.get<AppState>();
  check(state->db.lock.try_lock(), "lock left held");
  state->db.lock.unlock();
  return last;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string folder = (std::filesystem::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();
  check(::mkdtemp(folder.data()) != nullptr, "no temporary folder");
  static const quorvane::AppConfig config = quorvane::build_config().value();
  app = new App(config);
  auto opened = quorvane::open_store_in(*app, folder);
  check(opened.ok(), "store did not open");
  // Only for the speed of the run: the store itself sets nothing.
  sqlite3_exec(app->state.get<AppState>()->db.connection.get(), "PRAGMA synchronous=OFF",
               nullptr, nullptr, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const names[] = {"get_store", "set_store", "remove_store"};
  const std::uint8_t selector = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string name;
  if ((selector & 3) < 3) {
    name = names[selector & 3];
  } else {
    // Some inputs also try a name of their own, cut from the bytes.
    std::size_t length = std::min<std::size_t>(rest.size(), (selector >> 2) & 15);
    name = rest.substr(0, length);
    rest.erase(0, length);
  }

  json arguments = json::parse(rest, nullptr, /*allow_exceptions=*/false);
  if (arguments.is_discarded()) {
    // Not JSON: hand the bytes over as both texts, as a bridge that did not
    // check them would.
    arguments = json{{"key", rest}, {"value", rest}};
  }
  const json sent = arguments;
  Reply reply = dispatch(name, std::move(arguments));

  // Only text that is UTF-8 can be read back: JSON from the bridge always
  // is, while the fallback above may hand over any bytes.
  if (name == "set_store" && reply.success && sent.is_object() &&
      quorvane::platform::is_valid_utf8(sent.at("key").get_ref<const std::string&>()) &&
      quorvane::platform::is_valid_utf8(sent.at("value").get_ref<const std::string&>())) {
    Reply read = dispatch("get_store", json{{"key", sent.at("key")}});
    check(read.success, "a stored value could not be read back");
    check(read.value == sent.at("value"), "read back a different value");
  }
  return 0;
}

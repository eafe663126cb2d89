#include "dispatch/dispatcher.h"

#include <memory>
#include <utility>

namespace lumeno {

Dispatcher::Dispatcher(const MethodTable& methods, DispatcherOptions options)
    : methods_(methods),
      options_(std::move(options)),
      quick_(options_.quickThreads),
      waiting_(options_.waitingThreads) {}

Dispatcher::~Dispatcher() { join(); }

void Dispatcher::call(std::string method, std::string argsJson, Done done) {
  if (closing_.load()) {
    done(false, kClosingText);
    return;
  }
  const BoundMethod* found = methods_.find(method);
  if (found == nullptr) {
    done(false, "unknown method " + method);
    return;
  }
  // Refused before it is queued: a huge argument text should not wait in memory for a worker.
  if (argsJson.size() > options_.limits.maxBytes) {
    done(false, "arguments too large");
    return;
  }
  // Shared so that exactly one of run and refuse gets it, whichever the pool picks.
  auto shared = std::make_shared<Done>(std::move(done));
  WorkerPool::Task task{[this, found, name = std::move(method), args = std::move(argsJson),
                         shared] { run(name, *found, args, *shared); },
                        [shared] { (*shared)(false, kClosingText); }};
  (found->lane == Lane::Quick ? quick_ : waiting_).post(std::move(task));
}

void Dispatcher::run(const std::string& name, const BoundMethod& method,
                     const std::string& argsJson, const Done& done) const {
  bool ok = false;
  std::string payload;
  try {
    Json result = method.invoke(parseArguments(argsJson, options_.limits));
    payload = result.dump(-1, ' ', false, Json::error_handler_t::replace);
    ok = true;
  } catch (const MethodError& error) {
    payload = error.what();
  } catch (const std::exception& error) {
    payload = error.what();
    if (options_.fault) options_.fault(name + " failed unexpectedly: " + payload);
  } catch (...) {
    payload = "internal error";
    if (options_.fault) options_.fault(name + " failed unexpectedly");
  }
  done(ok, std::move(payload));
}

void Dispatcher::close() {
  if (closing_.exchange(true)) return;
  quick_.close();
  waiting_.close();
  methods_.runCloseHooks();
}

void Dispatcher::join() {
  close();
  quick_.join();
  waiting_.join();
}

}  // namespace lumeno

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json.h"

namespace lumeno {

// The one way a bound method fails: the page's promise rejects with exactly what(). Anything
// else thrown from a method is a fault of ours.
class MethodError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a call runs. Quick calls share a small pool. Calls that can wait on the network, the
// user or a long time-out get a lane of their own, so a page full of them cannot hold up the
// quick ones.
enum class Lane { Quick, Waiting };

using StringMap = std::map<std::string, std::string>;

struct BoundMethod {
  Lane lane = Lane::Quick;
  // Takes the page's arguments (a JSON array) and returns the result, null for none.
  std::function<Json(const Json& args)> invoke;
};

namespace binding {

template <typename T>
struct Reader;

// `index` counts from zero; texts count from one, as a reader of the page code would.
[[noreturn]] void wrongArgument(const std::string& method, std::size_t index, const char* want);
const Json* argumentAt(const Json& args, std::size_t index);

template <>
struct Reader<std::string> {
  static std::string read(const std::string& method, const Json& args, std::size_t index);
};
template <>
struct Reader<std::int64_t> {
  static std::int64_t read(const std::string& method, const Json& args, std::size_t index);
};
template <>
struct Reader<int> {
  static int read(const std::string& method, const Json& args, std::size_t index);
};
template <>
struct Reader<bool> {
  static bool read(const std::string& method, const Json& args, std::size_t index);
};
template <>
struct Reader<StringMap> {
  static StringMap read(const std::string& method, const Json& args, std::size_t index);
};
// Any JSON value, null included; only its absence is refused.
template <>
struct Reader<Json> {
  static Json read(const std::string& method, const Json& args, std::size_t index);
};
// For the few arguments the page may leave out: absent or null gives no value.
template <typename T>
struct Reader<std::optional<T>> {
  static std::optional<T> read(const std::string& method, const Json& args, std::size_t index) {
    const Json* value = argumentAt(args, index);
    if (value == nullptr || value->is_null()) return std::nullopt;
    return Reader<T>::read(method, args, index);
  }
};

template <typename T>
struct Signature : Signature<decltype(&T::operator())> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> {
  using Result = R;
  using Arguments = std::tuple<std::decay_t<A>...>;
};

void checkCount(const std::string& method, const Json& args, std::size_t count);

template <typename Fn, typename... A, std::size_t... I>
Json invoke(const std::string& method, const Fn& fn, const Json& args, std::tuple<A...>*,
            std::index_sequence<I...>) {
  checkCount(method, args, sizeof...(A));
  // Braced initialisation reads the arguments left to right, so the first bad one is named.
  std::tuple<A...> values{Reader<A>::read(method, args, I)...};
  using Result = typename Signature<Fn>::Result;
  if constexpr (std::is_void_v<Result>) {
    std::apply(fn, std::move(values));
    return nullptr;
  } else {
    return Json(std::apply(fn, std::move(values)));
  }
}

}  // namespace binding

class MethodTable {
 public:
  // Binds `fn` under `name`. Each parameter of `fn` is read from the page's argument of the
  // same position with its type (std::string, std::int64_t, int, bool, StringMap, Json or an
  // optional of one); a missing or mistyped argument rejects the call with a text naming it.
  template <typename Fn>
  void bind(const std::string& name, Lane lane, Fn fn) {
    using Arguments = typename binding::Signature<Fn>::Arguments;
    add(name, BoundMethod{lane, [name, fn = std::move(fn)](const Json& args) -> Json {
                            return binding::invoke(
                                name, fn, args, static_cast<Arguments*>(nullptr),
                                std::make_index_sequence<std::tuple_size_v<Arguments>>{});
                          }});
  }

  // Runs when the application starts closing, before the running calls are awaited: ends
  // waits that would otherwise keep it from closing (a sign-in waiting for the browser).
  void onClose(std::function<void()> hook);
  void runCloseHooks() const;

  const BoundMethod* find(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  void add(const std::string& name, BoundMethod method);

  std::map<std::string, BoundMethod> methods_;
  std::vector<std::function<void()>> closeHooks_;
};

}  // namespace lumeno

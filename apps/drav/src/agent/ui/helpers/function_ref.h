#pragma once
// A borrowed callable: unlike std::function it never allocates, so a frame that passes bodies
// and measures down the call stays free of heap traffic. An object is borrowed for the call; a
// plain function is held by value, so a reference made from one may outlive the expression.
#include <type_traits>
#include <utility>

namespace drav::agent {

template <class Sig>
class FunctionRef;

template <class R, class... A>
class FunctionRef<R(A...)> {
 public:
  FunctionRef(R (*fn)(A...))  // NOLINT: implicit on purpose, like a function reference
      : fn_(fn), call_([](const FunctionRef& self, A... a) -> R { return self.fn_(std::forward<A>(a)...); }) {}
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_object_v<std::remove_reference_t<F>> &&
             std::is_invocable_r_v<R, F&, A...>)
  FunctionRef(F&& f)  // NOLINT: implicit on purpose, like a function reference
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](const FunctionRef& self, A... a) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(self.object_))(std::forward<A>(a)...);
        }) {}
  R operator()(A... a) const { return call_(*this, std::forward<A>(a)...); }

 private:
  void* object_ = nullptr;
  R (*fn_)(A...) = nullptr;
  R (*call_)(const FunctionRef&, A...);
};

}  // namespace drav::agent

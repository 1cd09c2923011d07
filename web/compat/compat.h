// What the web build's standard library (libc++ 13) lacks of C++20 and this
// program uses, each piece only where the library does not have it. Included
// before every source of the web build; the native build never sees it.
#pragma once

// Before anything that includes it inside extern "C" (libxmp's xmp.h does).
#include <emscripten.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <compare>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_atomic_ref)
// The page's words are shared with no other thread in the browser; the
// builtins still give each access its order.
template <class T>
class atomic_ref {
 public:
  explicit atomic_ref(T& word) noexcept : word_(&word) {}
  T load(memory_order = memory_order_seq_cst) const noexcept { return __atomic_load_n(word_, __ATOMIC_SEQ_CST); }
  void store(T value, memory_order = memory_order_seq_cst) const noexcept {
    __atomic_store_n(word_, value, __ATOMIC_SEQ_CST);
  }
  T exchange(T value, memory_order = memory_order_seq_cst) const noexcept {
    return __atomic_exchange_n(word_, value, __ATOMIC_SEQ_CST);
  }
  T fetch_add(T value, memory_order = memory_order_seq_cst) const noexcept {
    return __atomic_fetch_add(word_, value, __ATOMIC_SEQ_CST);
  }
  T fetch_sub(T value, memory_order = memory_order_seq_cst) const noexcept {
    return __atomic_fetch_sub(word_, value, __ATOMIC_SEQ_CST);
  }
  T fetch_or(T value, memory_order = memory_order_seq_cst) const noexcept {
    return __atomic_fetch_or(word_, value, __ATOMIC_SEQ_CST);
  }
  bool compare_exchange_strong(T& expected, T desired, memory_order = memory_order_seq_cst) const noexcept {
    return __atomic_compare_exchange_n(word_, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  }
  operator T() const noexcept { return load(); }

 private:
  T* word_;
};
#endif

#if !defined(__cpp_lib_three_way_comparison) || __cpp_lib_three_way_comparison < 201907L
template <class A, class B>
constexpr auto operator<=>(const pair<A, B>& x, const pair<A, B>& y) {
  if (auto c = x.first <=> y.first; c != 0) return c;
  return x.second <=> y.second;
}
#endif

#if !defined(__cpp_lib_ranges)
namespace ranges {
template <class Range, class T>
constexpr void fill(Range&& range, const T& value) {
  std::fill(std::begin(range), std::end(range), value);
}
template <class Range, class Pred>
constexpr auto partition_point(Range&& range, Pred pred) {
  return std::partition_point(std::begin(range), std::end(range), pred);
}
}  // namespace ranges
#endif

}  // namespace std

// The SIMD of the browser's WebAssembly gives every x86 shuffle the program
// asks for (the build turns on -msimd128 -mssse3); there is no CPU to ask.
#define __builtin_cpu_supports(feature) 1
// A spin's pause hint: the browser's single thread has no sibling to yield to.
#define __builtin_ia32_pause() ((void)0)

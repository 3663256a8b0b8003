/*
 * Keeps a string and an atomic reference count in one heap block, with a null pointer standing for
 * the empty text. Copies raise the count, moves hand the pointer over, and the holder that brings
 * the count to zero frees the block. Reads go through str() or view(), which both cope with the
 * null pointer. Appends go through edit(), while assignment and clear() swap in another block and
 * leave the other holders' text alone.
 */
#pragma once
// A text whose bytes are shared by its copies: copying one takes a reference, not the bytes, so
// a snapshot of a long transcript with pictures in it costs handles, not megabytes. It reads as
// a std::string_view (or a const std::string&). While shared it is never changed; a holder that
// changes it while others share it gets its own copy first, the only holder changes it in place.
#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace drav::core {

// The count is atomic, so copies held by different threads may share one block. A single
// SharedText object has no lock: changing it while another thread uses that same object needs
// outside synchronisation.
class SharedText {
 public:
  using size_type = std::size_t;
  using value_type = char;
  using const_iterator = std::string_view::const_iterator;
  using iterator = const_iterator;
  static constexpr size_type npos = std::string::npos;

  SharedText() noexcept = default;
  // An empty string allocates nothing. Otherwise the new Rep starts with refs at 1, which is this
  // holder's own reference.
  SharedText(std::string s) : rep_(s.empty() ? nullptr : new Rep{std::move(s)}) {}
  SharedText(std::string_view s) : rep_(s.empty() ? nullptr : new Rep{std::string(s)}) {}
  // The pointer must not be null, and the text ends at the first NUL; the overload with a length
  // keeps embedded NULs.
  SharedText(const char* s) : SharedText(std::string_view(s)) {}
  SharedText(const char* s, size_type n) : SharedText(std::string_view(s, n)) {}
  SharedText(size_type n, char c) : SharedText(std::string(n, c)) {}
  // Without the constraint, two integers of one type would be taken for iterators: SharedText(3,
  // 65) would pick this overload instead of the count-and-character one, which gives "AAA".
  template <class It>
    requires(!std::integral<It>)
  SharedText(It first, It last) : SharedText(std::string(first, last)) {}

  // Relaxed is enough here: o already holds a reference, so the count cannot reach zero during the
  // copy, and no data is published by it.
  SharedText(const SharedText& o) noexcept : rep_(o.rep_) {
    if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedText(SharedText&& o) noexcept : rep_(std::exchange(o.rep_, nullptr)) {}
  // The new reference is taken before the old one is dropped, so self-assignment is harmless: a
  // count of 1 goes to 2, then back to 1 when the temporary dies.
  SharedText& operator=(const SharedText& o) noexcept {
    SharedText(o).swap(*this);
    return *this;
  }
  SharedText& operator=(SharedText&& o) noexcept {
    SharedText(std::move(o)).swap(*this);
    return *this;
  }
  SharedText& operator=(std::string s) { return *this = SharedText(std::move(s)); }
  SharedText& operator=(std::string_view s) { return *this = SharedText(s); }
  // A string literal converts equally well to std::string and std::string_view, so without this
  // overload assigning one would be ambiguous.
  SharedText& operator=(const char* s) { return *this = SharedText(s); }
  ~SharedText() { release(); }

  void swap(SharedText& o) noexcept { std::swap(rep_, o.rep_); }

  // Reading.
  const std::string& str() const noexcept { return rep_ ? rep_->text : empty_string(); }
  // The view of a text without a block has a null data(), unlike data() and c_str() below, which
  // point at a real empty string. A view does not hold a reference, so it must not outlive the
  // block or a change to it.
  std::string_view view() const noexcept { return rep_ ? std::string_view(rep_->text) : std::string_view(); }
  operator std::string_view() const noexcept { return view(); }
  operator const std::string&() const noexcept { return str(); }
  const char* data() const noexcept { return str().data(); }
  const char* c_str() const noexcept { return str().c_str(); }
  size_type size() const noexcept { return rep_ ? rep_->text.size() : 0; }
  size_type length() const noexcept { return size(); }
  // A block can exist and still be empty, since edit() hands out the string itself and a caller
  // may erase its content.
  bool empty() const noexcept { return rep_ == nullptr || rep_->text.empty(); }
  const_iterator begin() const noexcept { return view().begin(); }
  const_iterator end() const noexcept { return view().end(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  char operator[](size_type i) const noexcept { return str()[i]; }
  // front() and back() need a non-empty text.
  char front() const noexcept { return str().front(); }
  char back() const noexcept { return str().back(); }
  // Returns an independent std::string, and throws std::out_of_range when pos is past the end.
  std::string substr(size_type pos = 0, size_type n = npos) const { return str().substr(pos, n); }
  size_type find(std::string_view s, size_type pos = 0) const noexcept { return view().find(s, pos); }
  size_type find(char c, size_type pos = 0) const noexcept { return view().find(c, pos); }
  size_type rfind(std::string_view s, size_type pos = npos) const noexcept { return view().rfind(s, pos); }
  size_type rfind(char c, size_type pos = npos) const noexcept { return view().rfind(c, pos); }
  size_type find_first_of(std::string_view s, size_type pos = 0) const noexcept {
    return view().find_first_of(s, pos);
  }
  size_type find_first_not_of(std::string_view s, size_type pos = 0) const noexcept {
    return view().find_first_not_of(s, pos);
  }
  size_type find_last_of(std::string_view s, size_type pos = npos) const noexcept {
    return view().find_last_of(s, pos);
  }
  size_type find_last_not_of(std::string_view s, size_type pos = npos) const noexcept {
    return view().find_last_not_of(s, pos);
  }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
  bool ends_with(char c) const noexcept { return view().ends_with(c); }
  bool contains(std::string_view s) const noexcept { return view().find(s) != npos; }
  bool contains(char c) const noexcept { return view().find(c) != npos; }
  int compare(std::string_view s) const noexcept { return view().compare(s); }
  // True when both hold the very same bytes (a copy of one another), not just equal ones.
  bool shares_with(const SharedText& o) const noexcept { return rep_ == o.rep_; }

  // Changing: the text to change in place, made this holder's own first.
  std::string& edit();
  SharedText& operator+=(std::string_view s) {
    edit().append(s);
    return *this;
  }
  SharedText& operator+=(char c) {
    edit().push_back(c);
    return *this;
  }
  SharedText& append(std::string_view s) { return *this += s; }
  SharedText& append(size_type n, char c) {
    edit().append(n, c);
    return *this;
  }
  void push_back(char c) { *this += c; }
  // Only drops this holder's reference, so a shared text is not copied just to be emptied.
  void clear() noexcept { SharedText().swap(*this); }
  SharedText& assign(std::string_view s) { return *this = SharedText(s); }

  // Holders of the same block compare equal without reading the bytes.
  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    return a.rep_ == b.rep_ || a.view() == b.view();
  }
  template <class T>
    requires std::convertible_to<const T&, std::string_view>
  friend bool operator==(const SharedText& a, const T& b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
    return a.view() <=> b.view();
  }
  template <class T>
    requires std::convertible_to<const T&, std::string_view>
  friend std::strong_ordering operator<=>(const SharedText& a, const T& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  template <class T>
    requires(std::convertible_to<const T&, std::string_view> && !std::same_as<T, SharedText>)
  friend std::string operator+(const SharedText& a, const T& b) {
    return joined(a.view(), std::string_view(b));
  }
  template <class T>
    requires(std::convertible_to<const T&, std::string_view> && !std::same_as<T, SharedText>)
  friend std::string operator+(const T& a, const SharedText& b) {
    return joined(std::string_view(a), b.view());
  }
  friend std::string operator+(const SharedText& a, const SharedText& b) { return joined(a.view(), b.view()); }
  friend std::string operator+(const SharedText& a, char c) { return joined(a.view(), std::string_view(&c, 1)); }
  friend std::string operator+(char c, const SharedText& b) { return joined(std::string_view(&c, 1), b.view()); }

 private:
  struct Rep {
    std::string text;
    std::atomic<std::size_t> refs{1};
  };
  static const std::string& empty_string() noexcept;
  // Reserving the full size first lets both appends fit in one allocation.
  static std::string joined(std::string_view a, std::string_view b) {
    std::string s;
    s.reserve(a.size() + b.size());
    s.append(a).append(b);
    return s;
  }
  void release() noexcept {
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder.
    // Acquire-release ordering makes the other holders' earlier use of the block happen before the
    // delete.
    if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rep_;
    rep_ = nullptr;
  }
  Rep* rep_ = nullptr;
};

std::ostream& operator<<(std::ostream& os, const SharedText& t);

}  // namespace drav::core

template <>
struct std::hash<drav::core::SharedText> {
  // Hashes the bytes and not the pointer, to agree with operator==: equal texts in separate blocks
  // must hash alike.
  std::size_t operator()(const drav::core::SharedText& t) const noexcept { return std::hash<std::string_view>{}(t.view()); }
};

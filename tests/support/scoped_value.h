#pragma once
// A field of a shared object changed for one block: the field gets its earlier value back when
// the block ends, also when a failed assertion leaves the test early, so the next test of a
// suite that shares the object finds it as the fixture made it.

#include <utility>

namespace wcstest {

template <class T>
class ScopedValue {
  public:
    // Keeps the field's value to give back; the block may change the field freely.
    explicit ScopedValue(T& field) : m_field(field), m_saved(field) {}
    // As above, and sets the field to value.
    template <class U>
    ScopedValue(T& field, U&& value) : m_field(field), m_saved(field) {
        m_field = std::forward<U>(value);
    }
    ~ScopedValue() { m_field = std::move(m_saved); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

  private:
    T& m_field;
    T m_saved;
};

template <class T, class U>
ScopedValue(T&, U&&) -> ScopedValue<T>;

}  // namespace wcstest

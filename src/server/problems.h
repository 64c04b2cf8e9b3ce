#pragma once
// Problems: the exception codes and locators one request collects, one code and one locator per
// problem, in the order they were found. Internal code passes a Problems&; the two host string
// lists it owns are handed out only where a host interface or a virtual operation of the
// service takes them (Codes(), Locators()).

#include <string_view>

#include "host/com/com.h"
#include "host/core/interfaces.h"

class Problems {
  public:
    // A fresh, empty pair of lists (either list is null when the host could not make it; then
    // Add records nothing).
    Problems();
    // The lists a caller handed in (a virtual operation of the service gets them as host lists);
    // problems added here land in them.
    Problems(IStringList* codes, IStringList* locators);

    void Add(std::u16string_view code, std::u16string_view locator);
    // Number of problems recorded (the locator list decides, as in the reports).
    LONG Count() const;
    bool Any() const { return Count() > 0; }
    // False when the host could not make the lists.
    bool IsValid() const { return m_codes && m_locators; }

    IStringList* Codes() const { return m_codes.Get(); }
    IStringList* Locators() const { return m_locators.Get(); }

  private:
    ComPtr<IStringList> m_codes;
    ComPtr<IStringList> m_locators;
};

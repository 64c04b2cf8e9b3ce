/*
 * Keeps problems as two parallel host lists, so the code and locator of one problem share a
 * position.
 */
#include "server/problems.h"

#include <string>

#include "host/core/class_ids.h"
#include "util/host_object.h"

Problems::Problems()
    : m_codes(CreateHostObject<IStringList>(CLSID_StringList)),
      m_locators(CreateHostObject<IStringList>(CLSID_StringList)) {}

Problems::Problems(IStringList* codes, IStringList* locators)
    : m_codes(codes), m_locators(locators) {}

void Problems::Add(std::u16string_view code, std::u16string_view locator) {
    // Recording in one list alone would shift the pairing.
    if (!m_codes || !m_locators) return;
    // A view need not end in a zero, but the lists take zero-terminated text.
    const std::u16string codeText(code);
    const std::u16string locatorText(locator);
    m_codes->Add(codeText.c_str());
    m_locators->Add(locatorText.c_str());
}

LONG Problems::Count() const {
    LONG count = 0;
    if (m_locators) m_locators->get_Count(&count);
    return count;
}

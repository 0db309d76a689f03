// Message catalogs: the product's translated texts, by set and number. Here
// the system's catalogs (located by NLSPATH and the language); the Windows
// build has its own form.
#pragma once

namespace orva {

class catalog {
public:
    // Opens the catalog `name`, located by the locale's message category when
    // by_locale is true (so that it follows setlocale()), else by LANG.
    catalog(const char* name, bool by_locale);
    ~catalog();
    catalog(const catalog&) = delete;
    catalog& operator=(const catalog&) = delete;

    bool is_open() const { return handle_ != nullptr; }
    // Text `msg` of set `set`, or `fallback` when the catalog is not open or
    // lacks it; may be nullptr only when fallback is.
    const char* text(int set, int msg, const char* fallback) const;

private:
    void* handle_ = nullptr;
};

}  // namespace orva

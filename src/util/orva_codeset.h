// Language codes: the code sets the command's texts and names may be in.
// Below the settings readers, so that the name checker needs nothing of them.
#pragma once

// Language codes (jobsch_locale_get and the code-set values).
constexpr int LANG_CODE_NONE = 0;
constexpr int LANG_CODE_EUC = 1;
constexpr int LANG_CODE_SJIS = 2;
constexpr int LANG_CODE_UTF8 = 3;

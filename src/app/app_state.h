#pragma once
// The scanner's process-wide state and the start-up steps that need no window, in the order the
// scanner runs them:
//   before the entry function:  RunStaticConstruction (first-start copy, product title)
//   start-up:                   InitLanguage (language code and text table), InitCallerId
//   end:                        DestroyTextTable
// All of it runs on the user-interface thread.

#include <cstddef>
#include <string>
#include <string_view>

class CMultiLangString;

// The product title is a window title and an instance name; longer names are cut.
constexpr size_t kMaxProductTitleChars = 63;

const std::u16string& ProductTitle();
int CallerId();
int LanguageCode();
// Null before InitLanguage and after DestroyTextTable; callers keep their English defaults then.
CMultiLangString* TextTable();

// The first kMaxProductTitleChars characters, never ending in half a surrogate pair.
std::u16string CutProductTitle(std::u16string_view name);

void RunStaticConstruction();
void InitProductTitle();
void InitLanguage();
void InitCallerId(std::string_view commandLine);
void DestroyTextTable();

/*
 * Looks up a three-letter language code in a constant table and hands back the matching entry,
 * which pairs it with its two-letter code. The table is sorted by the three-letter code, and the
 * lookup is a binary search that relies on that order. The order is checked while compiling, so a
 * misplaced entry stops the build instead of making some codes impossible to find at run time.
 * Nothing here changes after compilation, so lookups need no set-up call and no lock, and threads
 * may run them at the same time.
 */
#include "base/language_code.h"

#include <algorithm>
#include <iterator>

namespace {
// Every code of ISO 639-2 (the range "qaa-qtz" reserved for local use is not a code) with its
// ISO 639-1 counterpart, sorted by the three-letter code.
constexpr language_code kLanguages[] = {
    {"aar", "aa"}, {"abk", "ab"}, {"ace", ""}, {"ach", ""}, {"ada", ""}, {"ady", ""}, {"afa", ""},
    {"afh", ""}, {"afr", "af"}, {"ain", ""}, {"aka", "ak"}, {"akk", ""}, {"alb", "sq"}, {"ale", ""},
    {"alg", ""}, {"alt", ""}, {"amh", "am"}, {"ang", ""}, {"anp", ""}, {"apa", ""}, {"ara", "ar"},
    {"arc", ""}, {"arg", "an"}, {"arm", "hy"}, {"arn", ""}, {"arp", ""}, {"art", ""}, {"arw", ""},
    {"asm", "as"}, {"ast", ""}, {"ath", ""}, {"aus", ""}, {"ava", "av"}, {"ave", "ae"}, {"awa", ""},
    {"aym", "ay"}, {"aze", "az"}, {"bad", ""}, {"bai", ""}, {"bak", "ba"}, {"bal", ""}, {"bam", "bm"},
    {"ban", ""}, {"baq", "eu"}, {"bas", ""}, {"bat", ""}, {"bej", ""}, {"bel", "be"}, {"bem", ""},
    {"ben", "bn"}, {"ber", ""}, {"bho", ""}, {"bih", "bh"}, {"bik", ""}, {"bin", ""}, {"bis", "bi"},
    {"bla", ""}, {"bnt", ""}, {"bod", "bo"}, {"bos", "bs"}, {"bra", ""}, {"bre", "br"}, {"btk", ""},
    {"bua", ""}, {"bug", ""}, {"bul", "bg"}, {"bur", "my"}, {"byn", ""}, {"cad", ""}, {"cai", ""},
    {"car", ""}, {"cat", "ca"}, {"cau", ""}, {"ceb", ""}, {"cel", ""}, {"ces", "cs"}, {"cha", "ch"},
    {"chb", ""}, {"che", "ce"}, {"chg", ""}, {"chi", "zh"}, {"chk", ""}, {"chm", ""}, {"chn", ""},
    {"cho", ""}, {"chp", ""}, {"chr", ""}, {"chu", "cu"}, {"chv", "cv"}, {"chy", ""}, {"cmc", ""},
    {"cnr", ""}, {"cop", ""}, {"cor", "kw"}, {"cos", "co"}, {"cpe", ""}, {"cpf", ""}, {"cpp", ""},
    {"cre", "cr"}, {"crh", ""}, {"crp", ""}, {"csb", ""}, {"cus", ""}, {"cym", "cy"}, {"cze", "cs"},
    {"dak", ""}, {"dan", "da"}, {"dar", ""}, {"day", ""}, {"del", ""}, {"den", ""}, {"deu", "de"},
    {"dgr", ""}, {"din", ""}, {"div", "dv"}, {"doi", ""}, {"dra", ""}, {"dsb", ""}, {"dua", ""}, {"dum", ""},
    {"dut", "nl"}, {"dyu", ""}, {"dzo", "dz"}, {"efi", ""}, {"egy", ""}, {"eka", ""}, {"ell", "el"},
    {"elx", ""}, {"eng", "en"}, {"enm", ""}, {"epo", "eo"}, {"est", "et"}, {"eus", "eu"}, {"ewe", "ee"},
    {"ewo", ""}, {"fan", ""}, {"fao", "fo"}, {"fas", "fa"}, {"fat", ""}, {"fij", "fj"}, {"fil", ""},
    {"fin", "fi"}, {"fiu", ""}, {"fon", ""}, {"fra", "fr"}, {"fre", "fr"}, {"frm", ""}, {"fro", ""},
    {"frr", ""}, {"frs", ""}, {"fry", "fy"}, {"ful", "ff"}, {"fur", ""}, {"gaa", ""}, {"gay", ""},
    {"gba", ""}, {"gem", ""}, {"geo", "ka"}, {"ger", "de"}, {"gez", ""}, {"gil", ""}, {"gla", "gd"},
    {"gle", "ga"}, {"glg", "gl"}, {"glv", "gv"}, {"gmh", ""}, {"goh", ""}, {"gon", ""}, {"gor", ""},
    {"got", ""}, {"grb", ""}, {"grc", ""}, {"gre", "el"}, {"grn", "gn"}, {"gsw", ""}, {"guj", "gu"},
    {"gwi", ""}, {"hai", ""}, {"hat", "ht"}, {"hau", "ha"}, {"haw", ""}, {"heb", "he"}, {"her", "hz"},
    {"hil", ""}, {"him", ""}, {"hin", "hi"}, {"hit", ""}, {"hmn", ""}, {"hmo", "ho"}, {"hrv", "hr"},
    {"hsb", ""}, {"hun", "hu"}, {"hup", ""}, {"hye", "hy"}, {"iba", ""}, {"ibo", "ig"}, {"ice", "is"},
    {"ido", "io"}, {"iii", "ii"}, {"ijo", ""}, {"iku", "iu"}, {"ile", "ie"}, {"ilo", ""}, {"ina", "ia"},
    {"inc", ""}, {"ind", "id"}, {"ine", ""}, {"inh", ""}, {"ipk", "ik"}, {"ira", ""}, {"iro", ""},
    {"isl", "is"}, {"ita", "it"}, {"jav", "jv"}, {"jbo", ""}, {"jpn", "ja"}, {"jpr", ""}, {"jrb", ""},
    {"kaa", ""}, {"kab", ""}, {"kac", ""}, {"kal", "kl"}, {"kam", ""}, {"kan", "kn"}, {"kar", ""},
    {"kas", "ks"}, {"kat", "ka"}, {"kau", "kr"}, {"kaw", ""}, {"kaz", "kk"}, {"kbd", ""}, {"kha", ""},
    {"khi", ""}, {"khm", "km"}, {"kho", ""}, {"kik", "ki"}, {"kin", "rw"}, {"kir", "ky"}, {"kmb", ""},
    {"kok", ""}, {"kom", "kv"}, {"kon", "kg"}, {"kor", "ko"}, {"kos", ""}, {"kpe", ""}, {"krc", ""},
    {"krl", ""}, {"kro", ""}, {"kru", ""}, {"kua", "kj"}, {"kum", ""}, {"kur", "ku"}, {"kut", ""},
    {"lad", ""}, {"lah", ""}, {"lam", ""}, {"lao", "lo"}, {"lat", "la"}, {"lav", "lv"}, {"lez", ""},
    {"lim", "li"}, {"lin", "ln"}, {"lit", "lt"}, {"lol", ""}, {"loz", ""}, {"ltz", "lb"}, {"lua", ""},
    {"lub", "lu"}, {"lug", "lg"}, {"lui", ""}, {"lun", ""}, {"luo", ""}, {"lus", ""}, {"mac", "mk"},
    {"mad", ""}, {"mag", ""}, {"mah", "mh"}, {"mai", ""}, {"mak", ""}, {"mal", "ml"}, {"man", ""},
    {"mao", "mi"}, {"map", ""}, {"mar", "mr"}, {"mas", ""}, {"may", "ms"}, {"mdf", ""}, {"mdr", ""},
    {"men", ""}, {"mga", ""}, {"mic", ""}, {"min", ""}, {"mis", ""}, {"mkd", "mk"}, {"mkh", ""},
    {"mlg", "mg"}, {"mlt", "mt"}, {"mnc", ""}, {"mni", ""}, {"mno", ""}, {"moh", ""}, {"mon", "mn"},
    {"mos", ""}, {"mri", "mi"}, {"msa", "ms"}, {"mul", ""}, {"mun", ""}, {"mus", ""}, {"mwl", ""},
    {"mwr", ""}, {"mya", "my"}, {"myn", ""}, {"myv", ""}, {"nah", ""}, {"nai", ""}, {"nap", ""},
    {"nau", "na"}, {"nav", "nv"}, {"nbl", "nr"}, {"nde", "nd"}, {"ndo", "ng"}, {"nds", ""}, {"nep", "ne"},
    {"new", ""}, {"nia", ""}, {"nic", ""}, {"niu", ""}, {"nld", "nl"}, {"nno", "nn"}, {"nob", "nb"},
    {"nog", ""}, {"non", ""}, {"nor", "no"}, {"nqo", ""}, {"nso", ""}, {"nub", ""}, {"nwc", ""},
    {"nya", "ny"}, {"nym", ""}, {"nyn", ""}, {"nyo", ""}, {"nzi", ""}, {"oci", "oc"}, {"oji", "oj"},
    {"ori", "or"}, {"orm", "om"}, {"osa", ""}, {"oss", "os"}, {"ota", ""}, {"oto", ""}, {"paa", ""},
    {"pag", ""}, {"pal", ""}, {"pam", ""}, {"pan", "pa"}, {"pap", ""}, {"pau", ""}, {"peo", ""},
    {"per", "fa"}, {"phi", ""}, {"phn", ""}, {"pli", "pi"}, {"pol", "pl"}, {"pon", ""}, {"por", "pt"},
    {"pra", ""}, {"pro", ""}, {"pus", "ps"}, {"que", "qu"}, {"raj", ""}, {"rap", ""}, {"rar", ""},
    {"roa", ""}, {"roh", "rm"}, {"rom", ""}, {"ron", "ro"}, {"rum", "ro"}, {"run", "rn"}, {"rup", ""},
    {"rus", "ru"}, {"sad", ""}, {"sag", "sg"}, {"sah", ""}, {"sai", ""}, {"sal", ""}, {"sam", ""},
    {"san", "sa"}, {"sas", ""}, {"sat", ""}, {"scn", ""}, {"sco", ""}, {"sel", ""}, {"sem", ""}, {"sga", ""},
    {"sgn", ""}, {"shn", ""}, {"sid", ""}, {"sin", "si"}, {"sio", ""}, {"sit", ""}, {"sla", ""},
    {"slk", "sk"}, {"slo", "sk"}, {"slv", "sl"}, {"sma", ""}, {"sme", "se"}, {"smi", ""}, {"smj", ""},
    {"smn", ""}, {"smo", "sm"}, {"sms", ""}, {"sna", "sn"}, {"snd", "sd"}, {"snk", ""}, {"sog", ""},
    {"som", "so"}, {"son", ""}, {"sot", "st"}, {"spa", "es"}, {"sqi", "sq"}, {"srd", "sc"}, {"srn", ""},
    {"srp", "sr"}, {"srr", ""}, {"ssa", ""}, {"ssw", "ss"}, {"suk", ""}, {"sun", "su"}, {"sus", ""},
    {"sux", ""}, {"swa", "sw"}, {"swe", "sv"}, {"syc", ""}, {"syr", ""}, {"tah", "ty"}, {"tai", ""},
    {"tam", "ta"}, {"tat", "tt"}, {"tel", "te"}, {"tem", ""}, {"ter", ""}, {"tet", ""}, {"tgk", "tg"},
    {"tgl", "tl"}, {"tha", "th"}, {"tib", "bo"}, {"tig", ""}, {"tir", "ti"}, {"tiv", ""}, {"tkl", ""},
    {"tlh", ""}, {"tli", ""}, {"tmh", ""}, {"tog", ""}, {"ton", "to"}, {"tpi", ""}, {"tsi", ""},
    {"tsn", "tn"}, {"tso", "ts"}, {"tuk", "tk"}, {"tum", ""}, {"tup", ""}, {"tur", "tr"}, {"tut", ""},
    {"tvl", ""}, {"twi", "tw"}, {"tyv", ""}, {"udm", ""}, {"uga", ""}, {"uig", "ug"}, {"ukr", "uk"},
    {"umb", ""}, {"und", ""}, {"urd", "ur"}, {"uzb", "uz"}, {"vai", ""}, {"ven", "ve"}, {"vie", "vi"},
    {"vol", "vo"}, {"vot", ""}, {"wak", ""}, {"wal", ""}, {"war", ""}, {"was", ""}, {"wel", "cy"},
    {"wen", ""}, {"wln", "wa"}, {"wol", "wo"}, {"xal", ""}, {"xho", "xh"}, {"yao", ""}, {"yap", ""},
    {"yid", "yi"}, {"yor", "yo"}, {"ypk", ""}, {"zap", ""}, {"zbl", ""}, {"zen", ""}, {"zgh", ""},
    {"zha", "za"}, {"zho", "zh"}, {"znd", ""}, {"zul", "zu"}, {"zun", ""}, {"zxx", ""}, {"zza", ""},
};

// A binary search over an unsorted table would miss entries without any sign of it, so the order
// is proved here at compile time. A new language must go in at its alphabetical place: a code
// "dea" belongs between "day" and "del", and at the end of the table it would fail this check. The
// comparison must stay the same as the one in find_language, on the three-letter code alone. Equal
// neighbours would pass, since is_sorted only rejects an entry that is less than the one before
// it; the search would then return the first of the two.
static_assert(std::is_sorted(std::begin(kLanguages), std::end(kLanguages),
                             [](const language_code& a, const language_code& b) { return a.three_letter < b.three_letter; }));
}  // namespace

// The match is exact and covers the three-letter code only. "ENG" is not found, because the
// comparison is by character value and the table is in lower case, and "en" is not found either,
// because two-letter codes are never searched. Where a language has two three-letter codes, each
// has its own entry: "ger" and "deu" both lead to "de", but the entry returned carries the code
// that was asked for. A caller that wants to treat the two as one language has to compare the
// two-letter codes.
std::optional<language_code> find_language(std::string_view text) {
  // Finds the first entry whose code is not less than text, which is the match if there is one and
  // otherwise the place where text would stand. The lambda takes the entry first and the key
  // second, the order in which lower_bound calls it; the two types differ, so the sorting check's
  // lambda cannot serve here, nor this one there.
  const auto* found = std::lower_bound(std::begin(kLanguages), std::end(kLanguages), text,
                                       [](const language_code& entry, std::string_view key) { return entry.three_letter < key; });
  // The search gives a position even for an unknown code, so both tests are needed. "qaa" stops at
  // "que", the next code after it, and is turned down by the comparison. "zzz" is greater than the
  // last entry, "zza", so the search returns the end of the table; that test has to come first,
  // since the end must not be dereferenced. An empty text stops at the first entry, "aar", and
  // differs from it.
  if (found == std::end(kLanguages) || found->three_letter != text) return std::nullopt;
  // Returns a copy of the entry, so the caller can change its result without touching the table.
  return *found;
}

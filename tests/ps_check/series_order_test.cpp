// The files of a numbered series are checked in the order of their number, whatever order the
// shell's expansion gave them; names outside any series keep their place.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "series_order.h"

namespace psc_test {
namespace {

struct OrderCase {
  // Becomes the suffix of the generated test name, so it has to be unique and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<std::string> given;
  std::vector<std::string> expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OrderCase; without it a failure shows the parameter as raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class SeriesOrder : public testing::TestWithParam<OrderCase> {};

// Whole vectors are compared, so a lost or repeated name fails as well as a wrong order.
TEST_P(SeriesOrder, PutsEachSeriesInNumericOrder) {
  EXPECT_EQ(ps_check::in_series_order(GetParam().given), GetParam().expected);
}

// Sorting happens within the slots a series already holds. In names_without_number_stay, the a_
// files hold slots 1 and 3, so a_9 goes to 1 and a_10 to 3, while z.vob and rec.vob stay at 0 and
// 2. The long-number case has 20 and 21 digits, beyond 64 bits, and plain text order would put the
// larger one first.
INSTANTIATE_TEST_SUITE_P(
    Names, SeriesOrder,
    testing::Values(
        OrderCase{"shell_order_1_10_11_2",
                  {"vts_01_1.vob", "vts_01_10.vob", "vts_01_11.vob", "vts_01_2.vob", "vts_01_3.vob"},
                  {"vts_01_1.vob", "vts_01_2.vob", "vts_01_3.vob", "vts_01_10.vob", "vts_01_11.vob"}},
        OrderCase{"already_in_order", {"a1.vob", "a2.vob", "a10.vob"}, {"a1.vob", "a2.vob", "a10.vob"}},
        OrderCase{"reverse_order_given", {"a3.vob", "a2.vob", "a1.vob"}, {"a1.vob", "a2.vob", "a3.vob"}},
        // Only the file name's last digits number the series: the directory's digits do not.
        OrderCase{"digits_in_directory", {"d2/x_10.vob", "d2/x_9.vob"}, {"d2/x_9.vob", "d2/x_10.vob"}},
        OrderCase{"different_directories_are_different_series",
                  {"d1/x_10.vob", "d2/x_9.vob", "d1/x_9.vob"},
                  {"d1/x_9.vob", "d2/x_9.vob", "d1/x_10.vob"}},
        OrderCase{"two_series_interleaved_keep_their_places",
                  {"a_10.vob", "b_10.pes", "a_2.vob", "b_2.pes"},
                  {"a_2.vob", "b_2.pes", "a_10.vob", "b_10.pes"}},
        OrderCase{"names_without_number_stay", {"z.vob", "a_10.vob", "rec.vob", "a_9.vob"},
                  {"z.vob", "a_9.vob", "rec.vob", "a_10.vob"}},
        OrderCase{"numbers_longer_than_any_integer",
                  {"a_100000000000000000000.vob", "a_99999999999999999999.vob"},
                  {"a_99999999999999999999.vob", "a_100000000000000000000.vob"}},
        OrderCase{"leading_zeros_count_as_the_number", {"a_010.vob", "a_9.vob", "a_02.vob"},
                  {"a_02.vob", "a_9.vob", "a_010.vob"}},
        OrderCase{"the_last_digit_run_numbers", {"vts_01_2.vob", "vts_02_1.vob", "vts_01_1.vob"},
                  {"vts_01_1.vob", "vts_02_1.vob", "vts_01_2.vob"}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace psc_test

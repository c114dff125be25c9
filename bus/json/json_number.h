// Numbers of JSON text: where one ends and what it reads as.
#pragma once

namespace json {

// One number as the grammar takes it: an optional sign ('+' or '-'), then
// digits with an optional decimal point in or around them (at least one digit
// on either side of it: "1.", ".5", "1.5"), then an optional exponent, e or E
// with an optional sign and at least one digit. Digits without a point and an
// exponent are a whole number.
struct number_lexeme {
  const char* first;  // the sign or the first digit
  const char* last;   // one past the number
  bool is_int;        // a whole number within the 32-bit signed range
  int int_value;      // its value when is_int
};

// Scans the longest number that starts at `first`, reading the text once.
// Returns false when no number starts there. An 'e' that no exponent digit
// follows ends the number before the 'e'.
bool scan_number(const char* first, const char* last, number_lexeme& out);

// The number [first, last), as scan_number found it, read to the nearest
// double (rounded to nearest, ties to even). A magnitude beyond the largest
// double reads as infinity and one below the smallest as zero, each with the
// number's sign.
double read_double(const char* first, const char* last);

}  // namespace json

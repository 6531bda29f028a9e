# Turns an assembled image into the resource format the program carries: an optional
# u16 tag, a u16 byte count, then one little-endian 16-bit word per image byte.
# Fails the build when the image exceeds its byte budget.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(size GREATER BUDGET)
  message(FATAL_ERROR "${INPUT}: ${size} bytes, over the budget of ${BUDGET} bytes")
endif()
if(size EQUAL 0)
  message(FATAL_ERROR "${INPUT}: empty image")
endif()

function(word_bytes value out)
  math(EXPR low "${value} & 255" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR high "(${value} >> 8) & 255" OUTPUT_FORMAT HEXADECIMAL)
  set(${out} "${low},${high}," PARENT_SCOPE)
endfunction()

set(body "")
if(NOT TAG EQUAL 0)
  word_bytes(${TAG} tag_bytes)
  string(APPEND body "${tag_bytes}\n")
endif()
word_bytes(${size} size_bytes)
string(APPEND body "${size_bytes}\n")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1,0," words "${hex}")
string(REGEX REPLACE "((0x..,0,){16})" "\\1\n" words "${words}")
string(APPEND body "${words}")

file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.
#include <cstddef>
#include <cstdint>
namespace talverin {
extern const std::uint8_t kTemplateResource${ID}[];
extern const std::size_t kTemplateResource${ID}Size;
const std::uint8_t kTemplateResource${ID}[] = {
${body}};
const std::size_t kTemplateResource${ID}Size = sizeof(kTemplateResource${ID});
}
")

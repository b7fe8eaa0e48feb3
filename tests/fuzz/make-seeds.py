#!/usr/bin/env python3
"""Writes the seed corpus of the plugMain fuzz target: a few whole host sessions (an instance's life
in each library, the information queries, handles used after de-instantiation, extreme values, null
records, small numbers where records belong). Each call is laid out in the order PlugMainFuzz.cpp's oneCall() reads it; run again after
changing that order:  tests/fuzz/make-seeds.py tests/fuzz/corpus/plugmain"""
import struct, os, sys

def u8(v): return bytes([v & 0xFF])
def u32(v): return struct.pack('<I', v & 0xFFFFFFFF)
def idx(v): return u8(v) if v < 0xF0 else u8(0xF0) + u32(v)
def f32(x): return struct.unpack('<I', struct.pack('<f', x))[0]
def call(code, handle=0, pick=0, input_index=0, set_index=0, set_value=0, text_size=0, text_index=0,
         process_inputs=1, element=(0,0), range_index=0, time=0.0, null_record=False, tiny_record=None):
    b = u8(code)
    b += u8(handle)
    if handle in (3, 4, 5): b += u8(pick)
    if handle == 6: b += u32(pick) + u8(0)
    b += u32(0) + u32(0) + u8(1) + u8(1)              # viewport: 0, 0, kSize, kSize
    b += idx(set_index) + u32(set_value)              # set
    b += u32(4) * 4 + u8(1)                           # texture: 4x4, the input texture
    b += u8(0)                                        # all sizes 4
    b += u8(1)                                        # textures[0] present
    b += u8(process_inputs) + u8(1) + u32(0)          # process
    b += idx(element[0]) + idx(element[1])            # element
    b += idx(element[0]) + idx(element[1]) + u32(f32(1.0))  # set element
    b += u32(f32(120.0)) + u32(f32(0.5))              # beat
    b += u8(1) + u8(1)                                # host texts
    b += idx(range_index)                             # range
    b += u32(0) + u32(0) + u8(1)                      # thumbnail
    b += u32(0) + u8(1)                               # events
    b += u8(text_size) + idx(text_index) + u8(1)      # text buffer
    b += idx(0) + idx(0) + idx(0) + idx(0)            # extension, separator
    b += u32(f32(time))                               # time
    b += u8(1) + idx(input_index)                     # input: an index
    if tiny_record is not None:                       # a record at an address below 64 KiB
        return b + u8(7) + u32(tiny_record - 1)
    b += u8(0 if null_record else 1)                  # record present
    return b
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
def life(lib):
    return u8(lib) + call(18) + call(8, 3, 0, set_index=5, set_value=f32(1.0)) + call(17, 3, 0) + \
        call(8, 3, 0, set_index=26, set_value=f32(0.0)) + call(20, 3, 0, time=2.5) + call(17, 3, 0) + \
        call(7, 3, 0, input_index=9) + call(9, 3, 0, input_index=26) + call(23, 3, 0) + call(19, 3, 0)
seeds = {
    'effect-life': life(0),
    'source-life': life(1),
    'queries': u8(0) + call(34) + call(0) + call(13) + call(4) + call(5, input_index=8) + call(15, input_index=19) +
               call(31, input_index=8) + call(35, element=(8, 12)) + call(36, element=(19, 20)) +
               call(41, range_index=21) + call(50, text_size=4, text_index=19) + call(51, text_size=8) +
               call(10, input_index=11) + call(6, input_index=27) + call(2),
    'stale-handles': u8(1) + call(18) + call(19, 3, 0) + call(8, 5, 0, set_index=9) + call(17, 5, 0) +
                     call(19, 5, 0) + call(7, 6, 0x1234, input_index=9) + call(9, 7, 0),
    'resident-extremes': u8(0) + call(8, 1, set_index=21, set_value=0x7fc00000) + call(8, 1, set_index=27, set_value=0x7f800000) +
                         call(8, 1, set_index=8, set_value=f32(1e30)) + call(17, 1, process_inputs=0) + call(37, 1, element=(8, 3)) +
                         call(38, 1) + call(39, 1) + call(40, 1, input_index=200) + call(46, 1) + call(21, 1) + call(22, 1),
    'null-records': u8(1) + b''.join(call(c, 1, null_record=True) for c in (8, 17, 20, 23, 35, 36, 37, 38, 39, 41, 42, 44, 46, 48, 50, 51)),
    'tiny-records': u8(0) + call(34) + call(18) + b''.join(
        call(c, 3 if c in (8, 17, 20, 23, 37, 38, 39, 46) else 1, tiny_record=a)
        for a in (1, 8, 0xFFFF) for c in (35, 36, 41, 42, 50, 51, 8, 17, 20, 23, 37, 38, 39, 46)) + call(19, 3, 0),
}
for name, data in seeds.items():
    open(os.path.join(out, name), 'wb').write(data)
print(len(seeds), 'seeds')

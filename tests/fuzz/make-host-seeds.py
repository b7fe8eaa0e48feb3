#!/usr/bin/env python3
"""Writes the seed corpora of the host's parser fuzz targets, a few inputs each in the layout its
source file describes: OSC datagrams (messages of every argument type, bundles, a bundle in a
bundle), MIDI event streams (notes, control changes, the clock with Start, Stop, Continue and Song
Position, running status, system exclusive), presets with values and mappings, typed --set,
--press and --mix specs.  Run again after changing a layout:  tests/fuzz/make-host-seeds.py tests/fuzz/corpus"""
import os, struct, sys

def osc_string(s):
    b = s.encode() + b'\0'
    return b + b'\0' * (-len(b) % 4)

def osc(address, *args):
    tags, data = ',', b''
    for kind, value in args:
        tags += kind
        if kind == 'f': data += struct.pack('>f', value)
        elif kind == 'd': data += struct.pack('>d', value)
        elif kind == 'i': data += struct.pack('>i', value)
        elif kind == 'h': data += struct.pack('>q', value)
        elif kind in 'sS': data += osc_string(value)
        elif kind == 'b': data += struct.pack('>i', len(value)) + value + b'\0' * (-len(value) % 4)
    return osc_string(address) + osc_string(tags) + data

def bundle(*elements):
    out = b'#bundle\0' + struct.pack('>Q', 1)
    for e in elements:
        out += struct.pack('>i', len(e)) + e
    return out

def midi(*events):
    out = b''
    for e in events:
        out += bytes([len(e)]) + bytes(e)
        if e and e[0] in (0xF8, 0xFA, 0xFB, 0xFC, 0xF2):
            out += bytes([5])  # 5/256 s on the clock: about 128 BPM
    return out

out = sys.argv[1]
seeds = {
    'osc': {
        'float': b'\x01' + osc('/veilrun/UP_Speed', ('f', 0.25)),
        'option-name': b'\x04' + osc('/veilrun/Spread_Type', ('s', 'Ripple')),
        'colour': b'\x06' + osc('/veilrun/Main_Color', ('s', '#ff8000')),
        'button-tempo': b'\xfe' + bundle(osc('/veilrun/UP', ('i', 1)), osc('/veilrun/tempo/bpm', ('d', 128.0)),
                                         osc('/veilrun/tempo/tap'), osc('/veilrun/Dot_Screen', ('T', None))),
        'learn-surface': b'\x01' + bundle(bundle(osc('/1/fader1', ('f', 0.5))), osc('/1/fader1', ('h', 1))),
        'blob-caption': b'\xfe' + osc('/veilrun/Caption', ('s', 'hi')) + osc('/veilrun/UP', ('b', b'\x01\x02')),
    },
    'midi': {
        'pads-and-faders': b'\x00' + midi([0x90, 36, 100], [0x80, 36, 0], [0xB0, 7, 64], [0xB0, 7, 10]),
        'running-status': b'\x01' + midi([0xB0, 7, 64], [7, 80], [7, 90], [0x90, 36], [0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7]),
        'clock': b'\xfe' + midi([0xFA], *([[0xF8]] * 30), [0xFC], [0xF2, 0x10, 0x00], [0xFB], *([[0xF8]] * 20)),
        'sysex-long': b'\xfe' + midi([0xF0] + [0x41] * 200 + [0xF7], [0xF8, 0xF8], [0xFE], [0xFF]),
    },
    'preset': {
        'values': b'# Fuzz\nUP Speed=0.25\nSpread Type=Ripple\nDot Screen=on\nMain Color=#336699cc\nCaption=a@b\n',
        'mappings': b'midi cc 1 7=UP Speed\nmidi note 10 36=UP\nosc /1/fader1=Shape Spin\nmidi note 1 40=host Tap\n',
        'bad-lines': b'Nope=1\nRipple Echoes=9\nmidi cc 99 7=UP\nosc bad=UP Speed\n\n=\n==\nUP=1\n',
    },
    'value_spec': {
        'set-timed': b'\x1eUP Speed=0.5@1.5',
        'set-colour': b'\x1eMain Color=#ff0000',
        'press': b'\x1eUP@0.25',
        'option-index': b'\x05Spread Type=2@0',
        'text-at': b'\x05Caption=me@home',
        'mix-keys': b'\x1f0@0,1@bar:2,0.5@beat:9,0.5@8',
    },
}
for target, files in seeds.items():
    os.makedirs(os.path.join(out, target), exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(out, target, name), 'wb') as f:
            f.write(data)

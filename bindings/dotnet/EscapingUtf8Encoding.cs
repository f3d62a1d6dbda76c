// SPDX-License-Identifier: MIT
// The default decoding of ProcessFile's texts, which keeps every byte.
using System;
using System.Text;

namespace Varnholt {

/// <summary>
/// UTF-8 that keeps every byte: valid UTF-8 decodes as it is, and every
/// other byte decodes as the lone surrogate U+DC00 plus the byte (U+DC80 to
/// U+DCFF), which valid UTF-8 never yields. Encoding turns such a surrogate
/// back into its byte, so GetBytes(GetString(bytes)) gives the bytes back.
/// The command's JSON and Python's "surrogateescape" do the same.
/// </summary>
public sealed class EscapingUtf8Encoding : Encoding {
  public static readonly EscapingUtf8Encoding Instance = new EscapingUtf8Encoding();

  public override int GetCharCount(byte[] bytes, int index, int count) {
    return Decode(bytes, index, count, null, 0);
  }

  public override int GetChars(byte[] bytes, int byteIndex, int byteCount, char[] chars, int charIndex) {
    return Decode(bytes, byteIndex, byteCount, chars, charIndex);
  }

  public override int GetByteCount(char[] chars, int index, int count) {
    return Encode(chars, index, count, null, 0);
  }

  public override int GetBytes(char[] chars, int charIndex, int charCount, byte[] bytes, int byteIndex) {
    return Encode(chars, charIndex, charCount, bytes, byteIndex);
  }

  public override int GetMaxCharCount(int byteCount) { return byteCount; }

  public override int GetMaxByteCount(int charCount) { return charCount * 3; }

  // The length of the valid UTF-8 sequence at `at`, or 0.
  static int SequenceLength(byte[] bytes, int at, int end) {
    byte lead = bytes[at];
    int length;
    byte low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else return 0;
    if (end - at < length || bytes[at + 1] < low || bytes[at + 1] > high) return 0;
    for (int i = 2; i < length; ++i)
      if (bytes[at + i] < 0x80 || bytes[at + i] > 0xBF) return 0;
    return length;
  }

  // Writes into `chars` when it is given; returns the number of chars.
  static int Decode(byte[] bytes, int index, int count, char[] chars, int charIndex) {
    int written = 0;
    int end = index + count;
    for (int at = index; at < end;) {
      int length = SequenceLength(bytes, at, end);
      string piece;
      if (length == 0) {
        piece = ((char)(0xDC00 + bytes[at])).ToString();
        length = 1;
      } else {
        piece = Encoding.UTF8.GetString(bytes, at, length);
      }
      if (chars != null) piece.CopyTo(0, chars, charIndex + written, piece.Length);
      written += piece.Length;
      at += length;
    }
    return written;
  }

  // Writes into `bytes` when it is given; returns the number of bytes.
  static int Encode(char[] chars, int index, int count, byte[] bytes, int byteIndex) {
    int written = 0;
    int end = index + count;
    for (int at = index; at < end; ++at) {
      char c = chars[at];
      byte[] piece;
      if (char.IsHighSurrogate(c) && at + 1 < end && char.IsLowSurrogate(chars[at + 1])) {
        piece = Encoding.UTF8.GetBytes(chars, at, 2);
        ++at;
      } else if (c >= 0xDC80 && c <= 0xDCFF) {
        piece = new[] { (byte)(c - 0xDC00) };
      } else if (char.IsSurrogate(c)) {
        throw new ArgumentException(string.Format("U+{0:X4} is a lone surrogate that stands for no byte", (int)c));
      } else {
        piece = Encoding.UTF8.GetBytes(chars, at, 1);
      }
      if (bytes != null) piece.CopyTo(bytes, byteIndex + written);
      written += piece.Length;
    }
    return written;
  }
}

}  // namespace Varnholt

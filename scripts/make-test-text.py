#!/usr/bin/env python3
"""Writes data/KOMBALT.$$$, the benchmark's test text: the notes, code and memos of a made-up
editor session, in Shift-JIS (CP932) with CR LF line ends, lines from a few bytes to over 254.
Run once; the result is committed. Every phrase here is our own."""

import random
import sys

PHRASES = [
    "画面の一行目には行番号が右寄せで表示されます。",
    "スクロールの速さは端末ごとに大きく違います。",
    "この文書はテスト用に書かれた架空の編集記録です。",
    "全角文字と半角文字が混ざった行を何度も描きます。",
    "端末が文字を受け取ってから表示するまでの時間を測ります。",
    "桜の花が散るころ、研究室の窓から川が見えました。",
    "朝の会議では新しい表示方式について話し合いました。",
    "漢字かな交じりの文章は、一文字が二つの桁を占めます。",
    "改行の位置によっては文字の途中で切れることがあります。",
    "左右に分けた画面では、それぞれの窓が別々に動きます。",
    "上下に分けた窓の片方だけを上へ送ることもできます。",
    "夕方になると駅前の商店街は人通りが多くなります。",
    "設定ファイルは読み込まず、引数だけで動作を決めます。",
    "編集中の行を保存する前に、必ず内容を確かめてください。",
    "検索語を入力すると、一致した箇所が反転表示されます。",
    "古い計算機では画面の書き換えに長い時間がかかりました。",
    "雨の日は図書館で資料を読みながら原稿を直しました。",
    "表示の乱れがないかどうか、目で見て確認します。",
    "記号や括弧【例】「引用」『強調』も正しく並ぶはずです。",
    "次の章では、窓を縦に割ったときの動きを説明します。",
    "山の上の観測所では、夜通し星の位置を記録していました。",
    "ｶﾀｶﾅﾉﾊﾝｶｸﾓｼﾞﾓ ﾏｼﾞｯﾃｲﾏｽ｡",
    "ﾃｽﾄﾃﾞｰﾀﾊ ｼﾞﾌﾞﾝﾀﾁﾃﾞ ｶｷﾏｼﾀ｡",
    "ﾒﾓ: ｶﾞﾒﾝｦ ｽｸﾛｰﾙｻｾﾙﾄｷﾉ ｼﾞｶﾝｦ ﾊｶﾙ｡",
    "数字（１２３４５）と英字（ＡＢＣ）の全角も使います。",
    "温度は二十三度、湿度は五十パーセントでした。",
    "締め切りまであと三日、残りの作業を一覧にまとめます。",
    "猫が机の上を歩いて、キーボードに足跡を残しました。",
    "新しい版では、行の終わりに印を付けるようにしました。",
    "港の灯台は百年前に建てられ、今も海を照らしています。",
]

CODE = [
    "int main(void)",
    "{",
    "}",
    "    /* 画面を消してから最初の行を書く */",
    "    for (i = 0; i < 256; i++) {",
    "        draw_line(row, text[i]);  /* 一行ずつ描画 */",
    "    }",
    "    if (key == ESC) return 1;   // 中止",
    "#define MAX_LINE 255  /* 一行の最大バイト数 */",
    "    count += strlen(buf);  /* 文字数を数える */",
    "    scroll_up(top, bottom);  // 窓を一行上へ",
    "static const char *title = \"KOMBALT test\";",
    "    return 0;",
    "/* ---------------------------------------------------------------- */",
    "    printf(\"%d lines, %ld ms\\n\", lines, ms);",
]

SHORT = ["", "#", "-- 区切り --", "END", "ﾒﾓ", "（続く）", "a", "OK", "※注意", "第二章"]


def line_of(rng, target):
    """A line of about `target` bytes in CP932, from phrases, never cut inside a character."""
    out = ""
    while len(out.encode("cp932")) < target:
        out += rng.choice(PHRASES)
        if rng.random() < 0.2:
            out += " " + rng.choice(["(memo)", "TODO:", "v1.2", "->", "OK", "#42", "x=10"]) + " "
    # Trim to the target at a character boundary.
    while len(out.encode("cp932")) > target and len(out) > 1:
        out = out[:-1]
    return out.rstrip()


def build():
    rng = random.Random(19940307)
    lines = []
    for i in range(300):
        kind = rng.random()
        if i in (40, 120, 200):
            lines.append(line_of(rng, 300))  # longer than one read: fills two entries
        elif i in (90, 160):
            lines.append(line_of(rng, 260))
        elif kind < 0.08:
            lines.append(rng.choice(SHORT))
        elif kind < 0.25:
            lines.append(rng.choice(CODE))
        elif kind < 0.35:
            lines.append(line_of(rng, rng.randint(4, 30)))
        else:
            lines.append(line_of(rng, rng.randint(60, 250)))
    return lines


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "data/KOMBALT.$$$"
    data = "".join(line + "\r\n" for line in build()).encode("cp932")
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()

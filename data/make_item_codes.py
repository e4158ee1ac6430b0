#!/usr/bin/env python3
"""Writes the item code tables: data/tables/ItemCodeTable.txt (the items the code-swap
generators read) and data/tables/CodeViewerTable.txt (the longer list the code viewer
shows), then checks that the generators' row counts, lookups and examples hold for them.

Both files are UTF-8 with LF; every line, the last included, ends with a newline,
because the tables are read with patterns ending in CR.

usage: make_item_codes.py [TABLE_DIR]     (default: data/tables beside this script)
"""
import pathlib
import re
import sys

# name, code; grouped by code length, in table order.
ITEMS = {
    3: """虬龙棍 qlg|青云剑 qyj|枯叶灵 kyl|宣花锤 xhc|宣花袍 xhp|宣花坠 xhz|枯叶弓 kyg|枯叶杖 kyz|
          枯叶衫 kys|胃土耙 wtp|混天绫 htl|乾坤圈 qkq|风火轮 fhl|金刚镯 jgz|九齿钯 jcb|降妖杖 xyz|
          月牙铲 yyc|芭蕉扇 bjs|照妖镜 zyj|定海针 dhz|紫金钵 zjb|锦斓衣 jly|捆仙绳 kxs|玉净瓶 yjp|
          七星剑 qxj|诛仙剑 zxj|开山斧 ksf|方天戟 ftj|龙鳞甲 llj|凤羽冠 fyg|流云靴 lyx|玲珑玉 lly|
          避水珠 bsz""",
    4: """天殇 xlts|玄铁 wpxt|丝绸 wpsc|檀木 wptm|青云冰刀 qybd|青云法袍 qyfp|青云手镯 qysz|
          一级昆仑玉 kly1|二级昆仑玉 kly2|三级昆仑玉 kly3|宣花葫芦 xhhl|紫金铃铛 zjld|太极八卦 tjbg|
          通天赦令 ttsl|混元龙铠 hylk|混元雷叉 hylc|混元灵杖 hylz|硫磺 wplh|仙茅 wpxm|鲮鲤 wpll|
          不朽花翼 bxhy|破幻花链 phhl|镇魂花坠 zhhz|爻阴 yyin|爻阳 yyan|太初 tchu|紫金开山斧 zjkf|
          紫金轻甲 zjqj|紫金镔铁棍 zjbg|精铁 wpjt|铁矿 wptk|铜锭 wptd|灵芝 wplz|人参 wprs|朱砂 wpzs|
          雄黄 wpxh|首乌 wpsw|当归 wpdg|黄芪 wphq|龙骨 wplg|虎骨 wphg|蛇胆 wpsd|鹿茸 wplr|麝香 wpsx|
          冰片 wpbp|琥珀 wphp|玛瑙 wpmn|珊瑚 wpsh|翡翠 wpfc|水晶 wpsj|金砂 wpjs|银砂 wpys|蟠桃 wppt|
          天蚕丝 wptc|乌金 wpwj|寒铁 wpht|赤铜 wpct|星辰砂 wpxc|月华露 wpyh|日精 wprj|凤凰羽 wpfh|
          龙角 wplj|麒麟角 wpql|还魂草 wphc|破军 xlpj|龙吟 xlly|凤鸣 xlfm|惊鸿 xljh|无双 xlws|
          斩月 xlzy|追魂 xlzh|霜华 xlsh|赤焰 xlcy|经验丹 djjy|双倍卡 djsb|回城符 djhc|传送符 djcs|
          洗髓丹 djxs|还童丹 djht|复活丹 djfh|聚灵丹 djjl|定神丹 djds|兽粮 djsl|宠物蛋 djcd""",
    5: """水灵珠碎片 slzsp|火灵珠碎片 hlzsp|风灵珠碎片 flzsp|雷灵珠碎片 llzsp|土灵珠碎片 tlzsp|
          水灵珠 wpslz|火灵珠 wphlz|风灵珠 wpflz|雷灵珠 wpllz|土灵珠 wptlz|龙王令 wplwl|苍术 ptdcz|
          丹皮 ptddp|陈皮 ptdcp|金丝 ptdjs|蚕砂 ptdcs|山河社稷图 shsjt|混元珍珠伞 hyzzs|
          通天赦令碎片1 ttsp1|通天赦令碎片2 ttsp2|通天赦令碎片3 ttsp3|红宝石 wphbs|蓝宝石 wplbs|
          紫宝石 wpzbs|白宝石 wpbbs|黑曜石 wphys|聚灵石 wpjls|炼妖石 wplys|幻形石 wphxs|洗练石 wpxls|
          镇妖石 wpzys|月光宝盒 wpygb|风火令 wpfhl|乾坤袋 wpqkd|聚宝盆 wpjbp|定海神石 wpdhs|
          女娲石 wpnws|补天石 wpbts|五色石 wpwss|七彩石 wpqcs|九转金丹 wpjzd""",
    6: """一级强化石 wpqhs1|二级强化石 wpqhs2|三级强化石 wpqhs3|四级强化石 wpqhs4|高纯仙丹原液 gcxdyy|
          仙芝果 ptdxzg|月影草 ptdyyc|仙芝粉 ptdxzf|一重神铁 wpst_1|二重神铁 wpst_2|三重神铁 wpst_3|
          一重神火 wpsh_1|二重神火 wpsh_2|三重神火 wpsh_3|一品生命丹 wpsmd1|二品生命丹 wpsmd2|
          三品生命丹 wpsmd3|胃土耙制作书 wtpzzs|玲珑玉制作书 llyzzs|混天绫制作书 htlzzs|
          乾坤圈制作书 qkqzzs|风火轮制作书 fhlzzs|金刚镯制作书 jgzzzs|九齿钯制作书 jcbzzs|
          降妖杖制作书 xyzzzs|月牙铲制作书 yyczzs|芭蕉扇制作书 bjszzs|七星剑制作书 qxjzzs|
          诛仙剑制作书 zxjzzs|开山斧制作书 ksfzzs|方天戟制作书 ftjzzs|白骨清明头衔 bgqmtx|
          齐天大圣头衔 qtdstx|天蓬元帅头衔 tpystx|卷帘大将头衔 jldjtx|西天取经头衔 xtqjtx|
          斗战胜佛头衔 dzsftx|旃檀功德头衔 ztgdtx|净坛使者头衔 jtsztx|金身罗汉头衔 jslhtx|
          八部天龙头衔 bbtltx|南海观音头衔 nhgytx|狂魔闪空技能书 jnkmsk|嗜血虎爪技能书 jnsxhz|
          横扫千军技能书 jnhsqj|同心链接技能书 jntxlj|水湮八荒技能书 jnsybh|不死火鸟技能书 jnbshn|
          地火燎原技能书 jndhly|闪电冲刺技能书 jnsdcc|雷霆万钧技能书 jnltwj|七星陨落技能书 jnqxyl|
          八荒俱灭技能书 jnbhjm|回旋飞镖技能书 jnhxfb|蛮牛冲撞技能书 jnmncz|蛮力践踏技能书 jnmljt|
          火焰奔腾技能书 jnhybt|火花践踏技能书 jnhhjt|猛虎下山技能书 jnmhxs|九魂归元技能书 jnjhgy""",
    7: """龙女的眼泪 wplvdyl|普通牛魔王时装 ptnmwsz|精良牛魔王时装 jlnmwsz|史诗牛魔王时装 ssnmwsz|
          普通转轮王时装 ptzlwsz|精良转轮王时装 jlzlwsz|史诗转轮王时装 sszlwsz|火魔斩技能书 hmzjns2|
          天魔冲技能书 tmcjns2|冥电闪技能书 mdsjns2|水魔爆技能书 smbjns2|木魔舞技能书 mmwjns2|
          天殇制作书 xltszzs|破军制作书 xlpjzzs|龙吟制作书 xllyzzs|凤鸣制作书 xlfmzzs|
          惊鸿制作书 xljhzzs|无双制作书 xlwszzs|斩月制作书 xlzyzzs|追魂制作书 xlzhzzs|
          霜华制作书 xlshzzs|赤焰制作书 xlcyzzs|普通二郎神时装 ptelssz|精良二郎神时装 jlelssz|
          史诗二郎神时装 sselssz|龙王的宝珠 wplwdbz|嫦娥的玉兔 wpcedyt|织女的丝线 wpzndsx|
          仙女的彩带 wpxndcd|王母的蟠桃 wpwmdpt|老君的仙丹 wpljdxd|观音的柳枝 wpgydlz|
          升龙斩技能书 slzjns2|定身术技能书 dssjns2|分身术技能书 fssjns2|筋斗云技能书 jdyjns2|
          金钟罩技能书 jzzjns2|紧箍咒技能书 jgzjns2|大悲咒技能书 dbzjns2|天罡斩技能书 tgzjns2|
          翻江浪技能书 fjljns2|流沙阵技能书 lszjns2|降魔杖技能书 xmzjns2|醒神诀技能书 xsjjns2|
          普通红孩儿时装 pthhesz|精良红孩儿时装 jlhhesz|史诗红孩儿时装 sshhesz|普通白骨精时装 ptbgjsz|
          精良白骨精时装 jlbgjsz|史诗白骨精时装 ssbgjsz|月老的红线 wpyldhx|孟婆的汤碗 wpmpdtw""",
    8: """花宴 cs_sp_hy|普通神秘商人时装 ptsmsrsz|精良神秘商人时装 jlsmsrsz|史诗神秘商人时装 sssmsrsz|
          普通天庭战神时装 ptttzssz|精良天庭战神时装 jlttzssz|史诗天庭战神时装 ssttzssz|
          玉净瓶阳碎片 yjpyansp|玉净瓶阴碎片 yjpyinsp|传说倾世 cs_wq_qs|传说燃尘 cs_wq_rc|
          传说云天 cs_wq_yt|传说琉璃 cs_wq_ll|异次元霸主头衔 cs_tx_bz|异次元战神头衔 cs_tx_zs|
          异次元至尊头衔 cs_tx_zz|火眼金睛技能书 hyjjjns2|山河社稷图制作书 shsjtzzs|
          混元珍珠伞制作书 hyzzszzs|月光宝盒制作书 wpygbzzs|聚宝盆制作书 wpjbpzzs|乾坤袋制作书 wpqkdzzs|
          星痕 cs_sp_xh|月华 cs_sp_yh|云裳 cs_sp_ys|传说龙铠 cs_fj_lk|传说凤衣 cs_fj_fy|
          传说云靴 cs_fj_yx|传说星冠 cs_fj_xg|传说宝塔 cs_fb_bt|传说玉瓶 cs_fb_yp|传说金铃 cs_fb_jl|
          风铃 cs_sp_fl|传说护腕 cs_fj_hw""",
    9: """高纯仙丹原液制作书 gcxdyyzzs|一重神铁制作书 wpst_1zzs|一重神火制作书 wpsh_1zzs|
          一品生命丹制作书 wpsmd1zzs|传说宝莲灯 cs_fb_bld|传说乾坤袋 cs_fb_qkd|传说聚宝盆 cs_fb_jbp|
          传说金箍棒 cs_wq_jgb|传说九齿钯 cs_wq_jcb|传说降魔杖 cs_wq_xmz|传说月牙铲 cs_wq_yyc|
          坐骑筋斗云 zq_jindou|坐骑白龙马 zq_blm_01""",
    11: """传说倾世碎片 cs_wq_qs_sp|传说燃尘碎片 cs_wq_rc_sp|传说云天碎片 cs_wq_yt_sp|
          传说琉璃碎片 cs_wq_ll_sp|花宴碎片 cs_sp_hy_sp|普通牛魔王时装制作书 ptnmwsz_zzs|
          普通转轮王时装制作书 ptzlwsz_zzs|普通二郎神时装制作书 ptelssz_zzs""",
    12: """传说倾世制作书 cs_wq_qs_zzs|传说燃尘制作书 cs_wq_rc_zzs|传说云天制作书 cs_wq_yt_zzs|
          传说琉璃制作书 cs_wq_ll_zzs|花宴制作书 cs_sp_hy_zzs|传说宝莲灯碎片 cs_fb_bld_sp|
          传说乾坤袋碎片 cs_fb_qkd_sp|传说聚宝盆碎片 cs_fb_jbp_sp""",
    16: """新春贵宾礼包 gift_xinchun_vip""",
}

# Lines the code viewer adds to the item blocks: (code of the item line it follows, name, code).
VIEWER_ITEM_EXTRAS = [("smbjns2", "水魔爆技能书[3级]", "smbjns3")]

# After the item blocks: equipment (codes starting p_), then creatures.
VIEWER_EQUIPMENT = """赤烟手套 p_cyst|赤烟头盔 p_cymz|赤烟战靴 p_cyxz|赤烟铠甲 p_cykj|赤烟护腕 p_cyhw|
    叱咤手套 p_czst|叱咤头盔 p_czmz|叱咤战靴 p_czxz|叱咤铠甲 p_czkj|叱咤护腕 p_czhw|
    钢石精灵 p_cygsjl|子鼠精灵 p_cyzsjl|丑牛精灵 p_cycnjl|寅虎精灵 p_cyyhjl|年兽精灵 p_cynsjl|
    炎马精灵 p_cyymjl|朱雀烈火精灵 p_cylhjl|白虎冰雪精灵 p_cybxjl|青龙狂雷精灵 p_cykljl|
    精良赤烟手套 p_jlcyst|精良赤烟头盔 p_jlcymz|精良赤烟战靴 p_jlcyxz|精良赤烟铠甲 p_jlcykj|
    精良赤烟护腕 p_jlcyhw|史诗赤烟手套 p_sscyst|史诗赤烟头盔 p_sscymz|史诗赤烟战靴 p_sscyxz|
    史诗赤烟铠甲 p_sscykj|史诗赤烟护腕 p_sscyhw|精良叱咤手套 p_jlczst|精良叱咤头盔 p_jlczmz|
    精良叱咤战靴 p_jlczxz|精良叱咤铠甲 p_jlczkj|精良叱咤护腕 p_jlczhw|史诗叱咤手套 p_ssczst|
    史诗叱咤头盔 p_ssczmz|史诗叱咤战靴 p_ssczxz|史诗叱咤铠甲 p_ssczkj|史诗叱咤护腕 p_ssczhw|
    精良白虎冰雪手套 p_jlbhbxst|精良白虎冰雪头盔 p_jlbhbxmz|精良白虎冰雪战靴 p_jlbhbxxz|
    精良白虎冰雪铠甲 p_jlbhbxkj|精良白虎冰雪护腕 p_jlbhbxhw|史诗白虎冰雪手套 p_ssbhbxst|
    史诗白虎冰雪头盔 p_ssbhbxmz|史诗白虎冰雪战靴 p_ssbhbxxz|史诗白虎冰雪铠甲 p_ssbhbxkj|
    史诗白虎冰雪护腕 p_ssbhbxhw"""

VIEWER_CREATURES = """小飞 ufo|丑牛 neat|雪球 horse|子鼠 mouse|火猿 monkey|龙仔 dragon|月兔 rabbit|
    龟布 turtle|朱雀 zhuque|虎丸 tigress|青龙 qinglong|炎马 roomhorse"""


def parse(block):
    pairs = []
    for entry in block.split("|"):
        name, code = entry.split()
        pairs.append((name, code))
    return pairs


def line(name, code):
    return f"{name}--[{len(code)}]--{code}"


def item_lines():
    return [line(n, c) for length in sorted(ITEMS) for n, c in parse(ITEMS[length])]


def viewer_lines():
    extras = {after: (n, c) for after, n, c in VIEWER_ITEM_EXTRAS}
    out = []
    for length in sorted(ITEMS):
        for n, c in parse(ITEMS[length]):
            out.append(line(n, c))
            if c in extras:
                out.append(line(*extras[c]))
    out += [line(n, c) for n, c in parse(VIEWER_EQUIPMENT)]
    out += [line(n, c) for n, c in parse(VIEWER_CREATURES)]
    return out


# ---- checks: the generators' lookups and counts, simulated with the same patterns ----

FLAGS = re.IGNORECASE | re.MULTILINE


def matches(pattern, text):
    return list(re.finditer(pattern, text, FLAGS))


def swap_rows(table, n, bases):
    return [m for m in matches(r"(.*?)--\[" + str(n) + r"\]--(.*?)\r", table)
            if m.group(2) not in bases]


def lookup(table, name):
    found = matches(re.escape(name) + r"--\[(\d+)\]--(.*?)\r", table)
    return (found[0].group(1), found[0].group(2)) if found else ("", "")


def check(cond, what, failures):
    if not cond:
        failures.append(what)


def check_common(lines, failures, label):
    names = [l.split("--[")[0] for l in lines]
    codes = [l.rsplit("]--", 1)[1] for l in lines]
    check(len(set(names)) == len(names), f"{label}: names not unique", failures)
    check(len(set(codes)) == len(codes), f"{label}: codes not unique", failures)
    for l, c in zip(lines, codes):
        check(re.fullmatch(r"[a-z0-9_]+", c) is not None, f"{label}: bad code {l}", failures)
        check(l == line(l.split("--[")[0], c), f"{label}: bad length {l}", failures)
        try:
            l.encode("gb2312")
        except UnicodeEncodeError:
            failures.append(f"{label}: not GB2312 {l}")


def by_length(lines):
    counts = {}
    for l in lines:
        n = int(l.split("--[")[1].split("]")[0])
        counts[n] = counts.get(n, 0) + 1
    return counts


def check_items(lines, failures):
    table = "".join(l + "\r\n" for l in lines)
    check_common(lines, failures, "items")
    lengths = [int(l.split("--[")[1].split("]")[0]) for l in lines]
    check(lengths == sorted(lengths), "items: not ordered by length", failures)
    check(by_length(lines) == {3: 33, 4: 84, 5: 41, 6: 60, 7: 52, 8: 34, 9: 13, 11: 8, 12: 8,
                               16: 1}, f"items: counts {by_length(lines)}", failures)
    check(len(lines) == 334, "items: 334 lines", failures)
    check(lines[0] == "虬龙棍--[3]--qlg", "items: first line", failures)
    for telling in ["青云剑--[3]--qyj", "玄铁--[4]--wpxt", "通天赦令--[4]--ttsl",
                    "土灵珠碎片--[5]--tlzsp", "一级强化石--[6]--wpqhs1", "胃土耙制作书--[6]--wtpzzs",
                    "火魔斩技能书--[7]--hmzjns2", "花宴--[8]--cs_sp_hy",
                    "传说琉璃制作书--[12]--cs_wq_ll_zzs"]:
        check(telling in lines, f"items: missing {telling}", failures)
    check(sum(l.split("--[")[0].endswith("制作书") for l in lines) == 41, "items: 41 blueprints",
          failures)
    check(len(matches(r"(.*?)制作书--\[(\d+)\]--(.*?)\r", table)) == 41, "items: blueprint rows",
          failures)
    first = lambda n: matches(r"(.*?)--\[" + str(n) + r"\]--(.*?)\r", table)[0].group(0)
    check(first(4) == "天殇--[4]--xlts\r", "items: first of length 4", failures)
    check(first(7) == "龙女的眼泪--[7]--wplvdyl\r", "items: first of length 7", failures)

    # The code-swap sections: (length, base codes, rows).
    swaps = [(4, ["wpxt", "wpsc", "wptm"], 81),
             (6, ["wpqhs1", "wpgjs1", "wpfys1", "wpsms1", "wpmfs1"], 59),
             (5, ["slzsp", "hlzsp", "flzsp", "llzsp", "tlzsp"], 36),
             (7, ["hmzjns2", "tmcjns2", "mdsjns2", "smbjns2", "mmwjns2"], 47),
             (8, ["ptsmsrsz"], 33),
             (5, ["wplwl"], 40), (6, ["wpqhs1"], 59), (5, ["slzsp"], 40), (7, ["wplvdyl"], 51),
             (6, ["gcxdyy"], 59), (7, ["ptnmwsz"], 51),
             (5, ["ptdcz", "ptddp", "ptdcp", "ptdjs", "ptdcs"], 36),
             (6, ["ptdxzg", "ptdyyc", "ptdxzf"], 57), (5, ["shsjt"], 40), (3, ["xhc", "xhp"], 31),
             (6, ["wpst_1", "llyzzs"], 58), (8, ["yjpyansp", "yjpyinsp"], 32),
             (4, ["qybd", "qyfp"], 82), (8, ["cs_wq_qs", "cs_wq_rc", "cs_wq_yt", "cs_wq_ll"], 30)]
    for n, bases, rows in swaps:
        got = len(swap_rows(table, n, bases))
        check(got == rows, f"items: swap {n} {bases} gives {got}, not {rows}", failures)
    check(len(swap_rows(table, 4, [])) == 84 and swap_rows(table, 4, [])[0].group(1) == "天殇",
          "items: mystery shop starts with 天殇", failures)

    synthesis = {"青云剑": 32, "枯叶灵": 32, "宣花葫芦": 83, "紫金铃铛": 83, "太极八卦": 83,
                 "通天赦令": 83, "土灵珠": 40, "混元珍珠伞": 40, "一品生命丹": 59,
                 "史诗转轮王时装": 51, "史诗牛魔王时装": 51, "花宴": 33, "史诗神秘商人时装": 33,
                 "史诗天庭战神时装": 33}
    total = 0
    for product, rows in synthesis.items():
        n, code = lookup(table, product)
        found = [l for l in lines if l.split("--[")[0] == product]
        check(found and found[0].endswith("]--" + code), f"items: {product} found by accident",
              failures)
        got = len(swap_rows(table, n, [code])) if n else 0
        total += got
        check(got == rows, f"items: synthesis {product} gives {got}, not {rows}", failures)
    check(total == 736, "items: synthesis total", failures)

    reverse = {"青云剑": ("qyj", ["青云冰刀", "青云法袍", "青云手镯"]),
               "三级昆仑玉": ("kly3", ["二级昆仑玉"]),
               "混元珍珠伞": ("hyzzs", ["混元龙铠", "混元雷叉", "混元灵杖"]),
               "一品生命丹": ("wpsmd1", ["硫磺", "仙茅", "鲮鲤"]),
               "花宴": ("cs_sp_hy", ["不朽花翼", "破幻花链", "镇魂花坠"])}
    for product, (code, ingredients) in reverse.items():
        check(line(product, code) in lines, f"items: reverse product {product}", failures)
        for ingredient in ingredients:
            found = matches(re.escape(ingredient) + r"--\[4\]--(.*?)\r", table)
            own = [l for l in lines if l.split("--[")[0] == ingredient and "--[4]--" in l]
            check(found and own and found[0].group(0) == own[0] + "\r",
                  f"items: ingredient {ingredient}", failures)
    for code in ["wpgjs1", "wpfys1", "wpsms1", "wpmfs1"]:
        check(all(not l.endswith("]--" + code) for l in lines), f"items: {code} present", failures)
    # The title steps replace the herbs of 一品生命丹 and 花宴's code.
    for name_code in ["仙茅--[4]--wpxm", "鲮鲤--[4]--wpll", "硫磺--[4]--wplh",
                      "镇魂花坠--[4]--zhhz", "破幻花链--[4]--phhl", "不朽花翼--[4]--bxhy",
                      "白骨清明头衔--[6]--bgqmtx"]:
        check(name_code in lines, f"items: missing {name_code}", failures)


def check_viewer(lines, failures):
    check_common(lines, failures, "viewer")
    check(len(lines) == 396, f"viewer: {len(lines)} lines", failures)
    check(by_length(lines) == {3: 34, 4: 85, 5: 43, 6: 75, 7: 54, 8: 64, 9: 14, 10: 10, 11: 8,
                               12: 8, 16: 1}, f"viewer: counts {by_length(lines)}", failures)
    check(lines[0] == "虬龙棍--[3]--qlg" and lines[-1] == "炎马--[9]--roomhorse",
          "viewer: first and last", failures)
    for telling in ["天殇--[4]--xlts", "龙女的眼泪--[7]--wplvdyl", "水魔爆技能书[3级]--[7]--smbjns3",
                    "传说琉璃制作书--[12]--cs_wq_ll_zzs", "小飞--[3]--ufo"]:
        check(telling in lines, f"viewer: missing {telling}", failures)
    equipment = [l for l in lines if "]--p_" in l]
    check({int(l.split("--[")[1].split("]")[0]) for l in equipment} == {6, 8, 10},
          "viewer: equipment lengths", failures)


def main():
    out_dir = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else \
        pathlib.Path(__file__).resolve().parent / "tables"
    items, viewer = item_lines(), viewer_lines()
    failures = []
    check_items(items, failures)
    check_viewer(viewer, failures)
    if failures:
        sys.exit("\n".join(failures))
    (out_dir / "ItemCodeTable.txt").write_text("".join(l + "\n" for l in items), encoding="utf-8")
    (out_dir / "CodeViewerTable.txt").write_text("".join(l + "\n" for l in viewer),
                                                 encoding="utf-8")


if __name__ == "__main__":
    main()

// The built-in MiniMax system voice catalog, carried by the executable.
#include "voice/builtin_voice_document.h"

namespace zarvo {

std::string_view builtin_voice_document() {
  static constexpr std::string_view kDocument =
      R"zv({
  "generated_at": "2026-02-28T06:18:32.636Z",
  "source_file": "refer/tts/音色列表.md",
  "total": 327,
  "voices": [
    {
      "index": 1,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "male-qn-qingse",
      "voice_name": "青涩青年音色",
      "gender_hint": "male"
    },
    {
      "index": 2,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "male-qn-jingying",
      "voice_name": "精英青年音色",
      "gender_hint": "male"
    },
    {
      "index": 3,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "male-qn-badao",
      "voice_name": "霸道青年音色",
      "gender_hint": "male"
    },
    {
      "index": 4,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "male-qn-daxuesheng",
      "voice_name": "青年大学生音色",
      "gender_hint": "male"
    },
    {
      "index": 5,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "female-shaonv",
      "voice_name": "少女音色",
      "gender_hint": "female"
    },
    {
      "index": 6,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "female-yujie",
      "voice_name": "御姐音色",
      "gender_hint": "female"
    },
    {
      "index": 7,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "female-chengshu",
      "voice_name": "成熟女性音色",
      "gender_hint": "female"
    },
    {
      "index": 8,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "female-tianmei",
      "voice_name": "甜美女性音色",
      "gender_hint": "female"
    },
    {
      "index": 9,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "male-qn-qingse-jingpin",
      "voice_name": "青涩青年音色-beta",
      "gender_hint": "male"
    },
    {
      "index": 10,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "male-qn-jingying-jingpin",
      "voice_name": "精英青年音色-beta",
      "gender_hint": "male"
    },
    {
      "index": 11,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "male-qn-badao-jingpin",
      "voice_name": "霸道青年音色-beta",
      "gender_hint": "male"
    },
    {
      "index": 12,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "male-qn-daxuesheng-jingpin",
      "voice_name": "青年大学生音色-beta",
      "gender_hint": "male"
    },
    {
      "index": 13,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "female-shaonv-jingpin",
      "voice_name": "少女音色-beta",
      "gender_hint": "female"
    },
    {
      "index": 14,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "female-yujie-jingpin",
      "voice_name": "御姐音色-beta",
      "gender_hint": "female"
    },
    {
      "index": 15,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "female-chengshu-jingpin",
      "voice_name": "成熟女性音色-beta",
      "gender_hint": "female"
    },
    {
      "index": 16,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "female-tianmei-jingpin",
      "voice_name": "甜美女性音色-beta",
      "gender_hint": "female"
    },
    {
      "index": 17,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "clever_boy",
      "voice_name": "聪明男童",
      "gender_hint": "male"
    },
    {
      "index": 18,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "cute_boy",
      "voice_name": "可爱男童",
      "gender_hint": "male"
    },
    {
      "index": 19,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "lovely_girl",
      "voice_name": "萌萌女童",
      "gender_hint": "female"
    },
    {
      "index": 20,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "cartoon_pig",
      "voice_name": "卡通猪小琪",
      "gender_hint": "unknown"
    },
    {
      "index": 21,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "bingjiao_didi",
      "voice_name": "病娇弟弟",
      "gender_hint": "male"
    },
    {
      "index": 22,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "junlang_nanyou",
      "voice_name": "俊朗男友",
      "gender_hint": "male"
    },
    {
      "index": 23,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "chunzhen_xuedi",
      "voice_name": "纯真学弟",
      "gender_hint": "male"
    },
    {
      "index": 24,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "lengdan_xiongzhang",
      "voice_name": "冷淡学长",
      "gender_hint": "male"
    },
    {
      "index": 25,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "badao_shaoye",
      "voice_name": "霸道少爷",
      "gender_hint": "male"
    },
    {
      "index": 26,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "tianxin_xiaoling",
      "voice_name": "甜心小玲",
      "gender_hint": "unknown"
    },
    {
      "index": 27,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "qiaopi_mengmei",
      "voice_name": "俏皮萌妹",
      "gender_hint": "unknown"
    },
    {
      "index": 28,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "wumei_yujie",
      "voice_name": "妩媚御姐",
      "gender_hint": "unknown"
    },
    {
      "index": 29,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "diadia_xuemei",
      "voice_name": "嗲嗲学妹",
      "gender_hint": "unknown"
    },
    {
      "index": 30,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "danya_xuejie",
      "voice_name": "淡雅学姐",
      "gender_hint": "unknown"
    },
    {
      "index": 31,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Reliable_Executive",
      "voice_name": "沉稳高管",
      "gender_hint": "male"
    },
    {
      "index": 32,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_News_Anchor",
      "voice_name": "新闻女声",
      "gender_hint": "female"
    },
    {
      "index": 33,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Mature_Woman",
      "voice_name": "傲娇御姐",
      "gender_hint": "female"
    },
    {
      "index": 34,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Unrestrained_Young_Man",
      "voice_name": "不羁青年",
      "gender_hint": "male"
    },
    {
      "index": 35,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Arrogant_Miss",
      "voice_name": "嚣张小姐",
      "gender_hint": "unknown"
    },
    {
      "index": 36,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Robot_Armor",
      "voice_name": "机械战甲",
      "gender_hint": "unknown"
    },
    {
      "index": 37,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Kind-hearted_Antie",
      "voice_name": "热心大婶",
      "gender_hint": "female"
    },
    {
      "index": 38,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_HK_Flight_Attendant",
      "voice_name": "港普空姐",
      "gender_hint": "female"
    },
    {
      "index": 39,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Humorous_Elder",
      "voice_name": "搞笑大爷",
      "gender_hint": "male"
    },
    {
      "index": 40,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Gentleman",
      "voice_name": "温润男声",
      "gender_hint": "male"
    },
    {
      "index": 41,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Warm_Bestie",
      "voice_name": "温暖闺蜜",
      "gender_hint": "female"
    },
    {
      "index": 42,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Male_Announcer",
      "voice_name": "播报男声",
      "gender_hint": "male"
    },
    {
      "index": 43,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Sweet_Lady",
      "voice_name": "甜美女声",
      "gender_hint": "female"
    },
    {
      "index": 44,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Southern_Young_Man",
      "voice_name": "南方小哥",
      "gender_hint": "male"
    },
    {
      "index": 45,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Wise_Women",
      "voice_name": "阅历姐姐",
      "gender_hint": "female"
    },
    {
      "index": 46,
)zv"
      R"zv(      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Gentle_Youth",
      "voice_name": "温润青年",
      "gender_hint": "male"
    },
    {
      "index": 47,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Warm_Girl",
      "voice_name": "温暖少女",
      "gender_hint": "female"
    },
    {
      "index": 48,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Kind-hearted_Elder",
      "voice_name": "花甲奶奶",
      "gender_hint": "female"
    },
    {
      "index": 49,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Cute_Spirit",
      "voice_name": "憨憨萌兽",
      "gender_hint": "male"
    },
    {
      "index": 50,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Radio_Host",
      "voice_name": "电台男主播",
      "gender_hint": "male"
    },
    {
      "index": 51,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Lyrical_Voice",
      "voice_name": "抒情男声",
      "gender_hint": "male"
    },
    {
      "index": 52,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Straightforward_Boy",
      "voice_name": "率真弟弟",
      "gender_hint": "male"
    },
    {
      "index": 53,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Sincere_Adult",
      "voice_name": "真诚青年",
      "gender_hint": "male"
    },
    {
      "index": 54,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Gentle_Senior",
      "voice_name": "温柔学姐",
      "gender_hint": "female"
    },
    {
      "index": 55,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Stubborn_Friend",
      "voice_name": "嘴硬竹马",
      "gender_hint": "male"
    },
    {
      "index": 56,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Crisp_Girl",
      "voice_name": "清脆少女",
      "gender_hint": "female"
    },
    {
      "index": 57,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Pure-hearted_Boy",
      "voice_name": "清澈邻家弟弟",
      "gender_hint": "male"
    },
    {
      "index": 58,
      "language_zh": "中文 (普通话)",
      "language_en": "Chinese (Mandarin)",
      "language_boost": "Chinese",
      "voice_id": "Chinese (Mandarin)_Soft_Girl",
      "voice_name": "柔和少女",
      "gender_hint": "female"
    },
    {
      "index": 59,
      "language_zh": "中文 (粤语)",
      "language_en": "Chinese (Cantonese)",
      "language_boost": "Chinese,Yue",
      "voice_id": "Cantonese_ProfessionalHost（F)",
      "voice_name": "专业女主持",
      "gender_hint": "unknown"
    },
    {
      "index": 60,
      "language_zh": "中文 (粤语)",
      "language_en": "Chinese (Cantonese)",
      "language_boost": "Chinese,Yue",
      "voice_id": "Cantonese_GentleLady",
      "voice_name": "温柔女声",
      "gender_hint": "female"
    },
    {
      "index": 61,
      "language_zh": "中文 (粤语)",
      "language_en": "Chinese (Cantonese)",
      "language_boost": "Chinese,Yue",
      "voice_id": "Cantonese_ProfessionalHost（M)",
      "voice_name": "专业男主持",
      "gender_hint": "unknown"
    },
    {
      "index": 62,
      "language_zh": "中文 (粤语)",
      "language_en": "Chinese (Cantonese)",
      "language_boost": "Chinese,Yue",
      "voice_id": "Cantonese_PlayfulMan",
      "voice_name": "活泼男声",
      "gender_hint": "male"
    },
    {
      "index": 63,
      "language_zh": "中文 (粤语)",
      "language_en": "Chinese (Cantonese)",
      "language_boost": "Chinese,Yue",
      "voice_id": "Cantonese_CuteGirl",
      "voice_name": "可爱女孩",
      "gender_hint": "female"
    },
    {
      "index": 64,
      "language_zh": "中文 (粤语)",
      "language_en": "Chinese (Cantonese)",
      "language_boost": "Chinese,Yue",
      "voice_id": "Cantonese_KindWoman",
      "voice_name": "善良女声",
      "gender_hint": "female"
    },
    {
      "index": 65,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "Santa_Claus",
      "voice_name": "Santa Claus",
      "gender_hint": "unknown"
    },
    {
      "index": 66,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "Grinch",
      "voice_name": "Grinch",
      "gender_hint": "unknown"
    },
    {
      "index": 67,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "Rudolph",
      "voice_name": "Rudolph",
      "gender_hint": "unknown"
    },
    {
      "index": 68,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "Arnold",
      "voice_name": "Arnold",
      "gender_hint": "unknown"
    },
    {
      "index": 69,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "Charming_Santa",
      "voice_name": "Charming Santa",
      "gender_hint": "unknown"
    },
    {
      "index": 70,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "Charming_Lady",
      "voice_name": "Charming Lady",
      "gender_hint": "female"
    },
    {
      "index": 71,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "Sweet_Girl",
      "voice_name": "Sweet Girl",
      "gender_hint": "female"
    },
    {
      "index": 72,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "Cute_Elf",
      "voice_name": "Cute Elf",
      "gender_hint": "unknown"
    },
    {
      "index": 73,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "Attractive_Girl",
      "voice_name": "Attractive Girl",
      "gender_hint": "female"
    },
    {
      "index": 74,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "Serene_Woman",
      "voice_name": "Serene Woman",
      "gender_hint": "female"
    },
    {
      "index": 75,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "English_Trustworthy_Man",
      "voice_name": "Trustworthy Man",
      "gender_hint": "male"
    },
    {
      "index": 76,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "English_Graceful_Lady",
      "voice_name": "Graceful Lady",
      "gender_hint": "female"
    },
    {
      "index": 77,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "English_Aussie_Bloke",
      "voice_name": "Aussie Bloke",
      "gender_hint": "unknown"
    },
    {
      "index": 78,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "English_Whispering_girl",
      "voice_name": "Whispering girl",
      "gender_hint": "female"
    },
    {
      "index": 79,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "English_Diligent_Man",
      "voice_name": "Diligent Man",
      "gender_hint": "male"
    },
    {
      "index": 80,
      "language_zh": "英文",
      "language_en": "English",
      "language_boost": "English",
      "voice_id": "English_Gentle-voiced_man",
      "voice_name": "Gentle-voiced man",
      "gender_hint": "male"
    },
    {
      "index": 81,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_IntellectualSenior",
      "voice_name": "Intellectual Senior",
      "gender_hint": "unknown"
    },
    {
      "index": 82,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_DecisivePrincess",
      "voice_name": "Decisive Princess",
      "gender_hint": "female"
    },
    {
      "index": 83,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_LoyalKnight",
      "voice_name": "Loyal Knight",
      "gender_hint": "unknown"
    },
    {
      "index": 84,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_DominantMan",
      "voice_name": "Dominant Man",
      "gender_hint": "male"
    },
    {
      "index": 85,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_SeriousCommander",
      "voice_name": "Serious Commander",
      "gender_hint": "male"
    },
    {
      "index": 86,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_ColdQueen",
      "voice_name": "Cold Queen",
      "gender_hint": "female"
    },
    {
      "index": 87,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_DependableWoman",
      "voice_name": "Dependable Woman",
      "gender_hint": "female"
    },
    {
      "index": 88,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_GentleButler",
      "voice_name": "Gentle Butler",
      "gender_hint": "unknown"
    },
    {
      "index": 89,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_KindLady",
      "voice_name": "Kind Lady",
      "gender_hint": "female"
    },
    {
      "index": 90,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_CalmLady",
      "voice_name": "Calm Lady",
      "gender_hint": "female"
    },
    {
      "index": 91,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_OptimisticYouth",
      "voice_name": "Optimistic Youth",
      "gender_hint": "unknown"
    },
    {
      "index": 92,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_GenerousIzakayaOwner",
      "voice_name": "Generous Izakaya Owner",
      "gender_hint": "unknown"
    },
    {
      "index": 93,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_SportyStudent",
      "voice_name": "Sporty Student",
)zv"
      R"zv(      "gender_hint": "unknown"
    },
    {
      "index": 94,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_InnocentBoy",
      "voice_name": "Innocent Boy",
      "gender_hint": "male"
    },
    {
      "index": 95,
      "language_zh": "日文",
      "language_en": "Japanese",
      "language_boost": "Japanese",
      "voice_id": "Japanese_GracefulMaiden",
      "voice_name": "Graceful Maiden",
      "gender_hint": "unknown"
    },
    {
      "index": 96,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_SweetGirl",
      "voice_name": "Sweet Girl",
      "gender_hint": "female"
    },
    {
      "index": 97,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_CheerfulBoyfriend",
      "voice_name": "Cheerful Boyfriend",
      "gender_hint": "male"
    },
    {
      "index": 98,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_EnchantingSister",
      "voice_name": "Enchanting Sister",
      "gender_hint": "female"
    },
    {
      "index": 99,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_ShyGirl",
      "voice_name": "Shy Girl",
      "gender_hint": "female"
    },
    {
      "index": 100,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_ReliableSister",
      "voice_name": "Reliable Sister",
      "gender_hint": "female"
    },
    {
      "index": 101,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_StrictBoss",
      "voice_name": "Strict Boss",
      "gender_hint": "male"
    },
    {
      "index": 102,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_SassyGirl",
      "voice_name": "Sassy Girl",
      "gender_hint": "female"
    },
    {
      "index": 103,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_ChildhoodFriendGirl",
      "voice_name": "Childhood Friend Girl",
      "gender_hint": "female"
    },
    {
      "index": 104,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_PlayboyCharmer",
      "voice_name": "Playboy Charmer",
      "gender_hint": "male"
    },
    {
      "index": 105,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_ElegantPrincess",
      "voice_name": "Elegant Princess",
      "gender_hint": "female"
    },
    {
      "index": 106,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_BraveFemaleWarrior",
      "voice_name": "Brave Female Warrior",
      "gender_hint": "female"
    },
    {
      "index": 107,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_BraveYouth",
      "voice_name": "Brave Youth",
      "gender_hint": "unknown"
    },
    {
      "index": 108,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_CalmLady",
      "voice_name": "Calm Lady",
      "gender_hint": "female"
    },
    {
      "index": 109,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_EnthusiasticTeen",
      "voice_name": "Enthusiastic Teen",
      "gender_hint": "unknown"
    },
    {
      "index": 110,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_SoothingLady",
      "voice_name": "Soothing Lady",
      "gender_hint": "female"
    },
    {
      "index": 111,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_IntellectualSenior",
      "voice_name": "Intellectual Senior",
      "gender_hint": "unknown"
    },
    {
      "index": 112,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_LonelyWarrior",
      "voice_name": "Lonely Warrior",
      "gender_hint": "unknown"
    },
    {
      "index": 113,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_MatureLady",
      "voice_name": "Mature Lady",
      "gender_hint": "female"
    },
    {
      "index": 114,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_InnocentBoy",
      "voice_name": "Innocent Boy",
      "gender_hint": "male"
    },
    {
      "index": 115,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_CharmingSister",
      "voice_name": "Charming Sister",
      "gender_hint": "female"
    },
    {
      "index": 116,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_AthleticStudent",
      "voice_name": "Athletic Student",
      "gender_hint": "unknown"
    },
    {
      "index": 117,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_BraveAdventurer",
      "voice_name": "Brave Adventurer",
      "gender_hint": "unknown"
    },
    {
      "index": 118,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_CalmGentleman",
      "voice_name": "Calm Gentleman",
      "gender_hint": "male"
    },
    {
      "index": 119,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_WiseElf",
      "voice_name": "Wise Elf",
      "gender_hint": "unknown"
    },
    {
      "index": 120,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_CheerfulCoolJunior",
      "voice_name": "Cheerful Cool Junior",
      "gender_hint": "unknown"
    },
    {
      "index": 121,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_DecisiveQueen",
      "voice_name": "Decisive Queen",
      "gender_hint": "female"
    },
    {
      "index": 122,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_ColdYoungMan",
      "voice_name": "Cold Young Man",
      "gender_hint": "male"
    },
    {
      "index": 123,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_MysteriousGirl",
      "voice_name": "Mysterious Girl",
      "gender_hint": "female"
    },
    {
      "index": 124,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_QuirkyGirl",
      "voice_name": "Quirky Girl",
      "gender_hint": "female"
    },
    {
      "index": 125,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_ConsiderateSenior",
      "voice_name": "Considerate Senior",
      "gender_hint": "unknown"
    },
    {
      "index": 126,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_CheerfulLittleSister",
      "voice_name": "Cheerful Little Sister",
      "gender_hint": "female"
    },
    {
      "index": 127,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_DominantMan",
      "voice_name": "Dominant Man",
      "gender_hint": "male"
    },
    {
      "index": 128,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_AirheadedGirl",
      "voice_name": "Airheaded Girl",
      "gender_hint": "female"
    },
    {
      "index": 129,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_ReliableYouth",
      "voice_name": "Reliable Youth",
      "gender_hint": "unknown"
    },
    {
      "index": 130,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_FriendlyBigSister",
      "voice_name": "Friendly Big Sister",
      "gender_hint": "female"
    },
    {
      "index": 131,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_GentleBoss",
      "voice_name": "Gentle Boss",
      "gender_hint": "male"
    },
    {
      "index": 132,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_ColdGirl",
      "voice_name": "Cold Girl",
      "gender_hint": "female"
    },
    {
      "index": 133,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_HaughtyLady",
      "voice_name": "Haughty Lady",
      "gender_hint": "female"
    },
    {
      "index": 134,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_CharmingElderSister",
      "voice_name": "Charming Elder Sister",
      "gender_hint": "female"
    },
    {
      "index": 135,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_IntellectualMan",
      "voice_name": "Intellectual Man",
      "gender_hint": "male"
    },
    {
      "index": 136,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_CaringWoman",
      "voice_name": "Caring Woman",
      "gender_hint": "female"
    },
    {
      "index": 137,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_WiseTeacher",
      "voice_name": "Wise Teacher",
      "gender_hint": "unknown"
    },
    {
      "index": 138,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_ConfidentBoss",
      "voice_name": "Confident Boss",
      "gender_hint": "male"
    },
    {
      "index": 139,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_AthleticGirl",
      "voice_name": "Athletic Girl",
      "gender_hint": "female"
    },
    {
      "index": 140,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_PossessiveMan",
      "voice_name": "Possessive Man",
      "gender_hint": "male"
    },
    {
      "index": 141,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_GentleWoman",
      "voice_name": "Gentle Woman",
      "gender_hint": "female"
    },
    {
      "index": 142,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_CockyGuy",
      "voice_name": "Cocky Guy",
      "gender_hint": "unknown"
    },
    {
      "index": 143,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_ThoughtfulWoman",
      "voice_name": "Thoughtful Woman",
      "gender_hint": "female"
    },
    {
)zv"
      R"zv(      "index": 144,
      "language_zh": "韩文",
      "language_en": "Korean",
      "language_boost": "Korean",
      "voice_id": "Korean_OptimisticYouth",
      "voice_name": "Optimistic Youth",
      "gender_hint": "unknown"
    },
    {
      "index": 145,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_SereneWoman",
      "voice_name": "Serene Woman",
      "gender_hint": "female"
    },
    {
      "index": 146,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_MaturePartner",
      "voice_name": "Mature Partner",
      "gender_hint": "unknown"
    },
    {
      "index": 147,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_CaptivatingStoryteller",
      "voice_name": "Captivating Storyteller",
      "gender_hint": "unknown"
    },
    {
      "index": 148,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Narrator",
      "voice_name": "Narrator",
      "gender_hint": "unknown"
    },
    {
      "index": 149,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_WiseScholar",
      "voice_name": "Wise Scholar",
      "gender_hint": "unknown"
    },
    {
      "index": 150,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Kind-heartedGirl",
      "voice_name": "Kind-hearted Girl",
      "gender_hint": "female"
    },
    {
      "index": 151,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_DeterminedManager",
      "voice_name": "Determined Manager",
      "gender_hint": "male"
    },
    {
      "index": 152,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_BossyLeader",
      "voice_name": "Bossy Leader",
      "gender_hint": "male"
    },
    {
      "index": 153,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_ReservedYoungMan",
      "voice_name": "Reserved Young Man",
      "gender_hint": "male"
    },
    {
      "index": 154,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_ConfidentWoman",
      "voice_name": "Confident Woman",
      "gender_hint": "female"
    },
    {
      "index": 155,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_ThoughtfulMan",
      "voice_name": "Thoughtful Man",
      "gender_hint": "male"
    },
    {
      "index": 156,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Strong-WilledBoy",
      "voice_name": "Strong-Willed Boy",
      "gender_hint": "male"
    },
    {
      "index": 157,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_SophisticatedLady",
      "voice_name": "Sophisticated Lady",
      "gender_hint": "female"
    },
    {
      "index": 158,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_RationalMan",
      "voice_name": "Rational Man",
      "gender_hint": "male"
    },
    {
      "index": 159,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_AnimeCharacter",
      "voice_name": "Anime Character",
      "gender_hint": "unknown"
    },
    {
      "index": 160,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Deep-tonedMan",
      "voice_name": "Deep-toned Man",
      "gender_hint": "male"
    },
    {
      "index": 161,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Fussyhostess",
      "voice_name": "Fussyhostess",
      "gender_hint": "female"
    },
    {
      "index": 162,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_SincereTeen",
      "voice_name": "Sincere Teen",
      "gender_hint": "unknown"
    },
    {
      "index": 163,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_FrankLady",
      "voice_name": "Frank Lady",
      "gender_hint": "female"
    },
    {
      "index": 164,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Comedian",
      "voice_name": "Comedian",
      "gender_hint": "unknown"
    },
    {
      "index": 165,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Debator",
      "voice_name": "Debator",
      "gender_hint": "unknown"
    },
    {
      "index": 166,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_ToughBoss",
      "voice_name": "Tough Boss",
      "gender_hint": "male"
    },
    {
      "index": 167,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Wiselady",
      "voice_name": "Wiselady",
      "gender_hint": "female"
    },
    {
      "index": 168,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Steadymentor",
      "voice_name": "Steadymentor",
      "gender_hint": "unknown"
    },
    {
      "index": 169,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Jovialman",
      "voice_name": "Jovialman",
      "gender_hint": "male"
    },
    {
      "index": 170,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_SantaClaus",
      "voice_name": "Santa Claus",
      "gender_hint": "unknown"
    },
    {
      "index": 171,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Rudolph",
      "voice_name": "Rudolph",
      "gender_hint": "unknown"
    },
    {
      "index": 172,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Intonategirl",
      "voice_name": "Intonategirl",
      "gender_hint": "female"
    },
    {
      "index": 173,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Arnold",
      "voice_name": "Arnold",
      "gender_hint": "unknown"
    },
    {
      "index": 174,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_Ghost",
      "voice_name": "Ghost",
      "gender_hint": "unknown"
    },
    {
      "index": 175,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_HumorousElder",
      "voice_name": "Humorous Elder",
      "gender_hint": "unknown"
    },
    {
      "index": 176,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_EnergeticBoy",
      "voice_name": "Energetic Boy",
      "gender_hint": "male"
    },
    {
      "index": 177,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_WhimsicalGirl",
      "voice_name": "Whimsical Girl",
      "gender_hint": "female"
    },
    {
      "index": 178,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_StrictBoss",
      "voice_name": "Strict Boss",
      "gender_hint": "male"
    },
    {
      "index": 179,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_ReliableMan",
      "voice_name": "Reliable Man",
      "gender_hint": "male"
    },
    {
      "index": 180,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_SereneElder",
      "voice_name": "Serene Elder",
      "gender_hint": "unknown"
    },
    {
      "index": 181,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_AngryMan",
      "voice_name": "Angry Man",
      "gender_hint": "male"
    },
    {
      "index": 182,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_AssertiveQueen",
      "voice_name": "Assertive Queen",
      "gender_hint": "female"
    },
    {
      "index": 183,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_CaringGirlfriend",
      "voice_name": "Caring Girlfriend",
      "gender_hint": "female"
    },
    {
      "index": 184,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_PowerfulSoldier",
      "voice_name": "Powerful Soldier",
      "gender_hint": "unknown"
    },
    {
      "index": 185,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_PassionateWarrior",
      "voice_name": "Passionate Warrior",
      "gender_hint": "unknown"
    },
    {
      "index": 186,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_ChattyGirl",
      "voice_name": "Chatty Girl",
      "gender_hint": "female"
    },
    {
      "index": 187,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_RomanticHusband",
      "voice_name": "Romantic Husband",
      "gender_hint": "male"
    },
    {
      "index": 188,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_CompellingGirl",
      "voice_name": "Compelling Girl",
      "gender_hint": "female"
    },
    {
      "index": 189,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_PowerfulVeteran",
      "voice_name": "Powerful Veteran",
      "gender_hint": "unknown"
    },
    {
      "index": 190,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_SensibleManager",
      "voice_name": "Sensible Manager",
      "gender_hint": "male"
    },
    {
      "index": 191,
      "language_zh": "西班牙文",
      "language_en": "Spanish",
      "language_boost": "Spanish",
      "voice_id": "Spanish_ThoughtfulLady",
      "voice_name": "Thoughtful Lady",
      "gender_hint": "female"
    },
    {
      "index": 192,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_SentimentalLady",
)zv"
      R"zv(      "voice_name": "Sentimental Lady",
      "gender_hint": "female"
    },
    {
      "index": 193,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_BossyLeader",
      "voice_name": "Bossy Leader",
      "gender_hint": "male"
    },
    {
      "index": 194,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Wiselady",
      "voice_name": "Wiselady",
      "gender_hint": "female"
    },
    {
      "index": 195,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Strong-WilledBoy",
      "voice_name": "Strong-Willed Boy",
      "gender_hint": "male"
    },
    {
      "index": 196,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Deep-VoicedGentleman",
      "voice_name": "Deep-Voiced Gentleman",
      "gender_hint": "male"
    },
    {
      "index": 197,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_UpsetGirl",
      "voice_name": "Upset Girl",
      "gender_hint": "female"
    },
    {
      "index": 198,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_PassionateWarrior",
      "voice_name": "Passionate Warrior",
      "gender_hint": "unknown"
    },
    {
      "index": 199,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_AnimeCharacter",
      "voice_name": "Anime Character",
      "gender_hint": "unknown"
    },
    {
      "index": 200,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_ConfidentWoman",
      "voice_name": "Confident Woman",
      "gender_hint": "female"
    },
    {
      "index": 201,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_AngryMan",
      "voice_name": "Angry Man",
      "gender_hint": "male"
    },
    {
      "index": 202,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_CaptivatingStoryteller",
      "voice_name": "Captivating Storyteller",
      "gender_hint": "unknown"
    },
    {
      "index": 203,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Godfather",
      "voice_name": "Godfather",
      "gender_hint": "unknown"
    },
    {
      "index": 204,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_ReservedYoungMan",
      "voice_name": "Reserved Young Man",
      "gender_hint": "male"
    },
    {
      "index": 205,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_SmartYoungGirl",
      "voice_name": "Smart Young Girl",
      "gender_hint": "female"
    },
    {
      "index": 206,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Kind-heartedGirl",
      "voice_name": "Kind-hearted Girl",
      "gender_hint": "female"
    },
    {
      "index": 207,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Pompouslady",
      "voice_name": "Pompouslady",
      "gender_hint": "female"
    },
    {
      "index": 208,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Grinch",
      "voice_name": "Grinch",
      "gender_hint": "unknown"
    },
    {
      "index": 209,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Debator",
      "voice_name": "Debator",
      "gender_hint": "unknown"
    },
    {
      "index": 210,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_SweetGirl",
      "voice_name": "Sweet Girl",
      "gender_hint": "female"
    },
    {
      "index": 211,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_AttractiveGirl",
      "voice_name": "Attractive Girl",
      "gender_hint": "female"
    },
    {
      "index": 212,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_ThoughtfulMan",
      "voice_name": "Thoughtful Man",
      "gender_hint": "male"
    },
    {
      "index": 213,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_PlayfulGirl",
      "voice_name": "Playful Girl",
      "gender_hint": "female"
    },
    {
      "index": 214,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_GorgeousLady",
      "voice_name": "Gorgeous Lady",
      "gender_hint": "female"
    },
    {
      "index": 215,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_LovelyLady",
      "voice_name": "Lovely Lady",
      "gender_hint": "female"
    },
    {
      "index": 216,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_SereneWoman",
      "voice_name": "Serene Woman",
      "gender_hint": "female"
    },
    {
      "index": 217,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_SadTeen",
      "voice_name": "Sad Teen",
      "gender_hint": "unknown"
    },
    {
      "index": 218,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_MaturePartner",
      "voice_name": "Mature Partner",
      "gender_hint": "unknown"
    },
    {
      "index": 219,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Comedian",
      "voice_name": "Comedian",
      "gender_hint": "unknown"
    },
    {
      "index": 220,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_NaughtySchoolgirl",
      "voice_name": "Naughty Schoolgirl",
      "gender_hint": "female"
    },
    {
      "index": 221,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Narrator",
      "voice_name": "Narrator",
      "gender_hint": "unknown"
    },
    {
      "index": 222,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_ToughBoss",
      "voice_name": "Tough Boss",
      "gender_hint": "male"
    },
    {
      "index": 223,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Fussyhostess",
      "voice_name": "Fussyhostess",
      "gender_hint": "female"
    },
    {
      "index": 224,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Dramatist",
      "voice_name": "Dramatist",
      "gender_hint": "unknown"
    },
    {
      "index": 225,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Steadymentor",
      "voice_name": "Steadymentor",
      "gender_hint": "unknown"
    },
    {
      "index": 226,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Jovialman",
      "voice_name": "Jovialman",
      "gender_hint": "male"
    },
    {
      "index": 227,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_CharmingQueen",
      "voice_name": "Charming Queen",
      "gender_hint": "female"
    },
    {
      "index": 228,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_SantaClaus",
      "voice_name": "Santa Claus",
      "gender_hint": "unknown"
    },
    {
      "index": 229,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Rudolph",
      "voice_name": "Rudolph",
      "gender_hint": "unknown"
    },
    {
      "index": 230,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Arnold",
      "voice_name": "Arnold",
      "gender_hint": "unknown"
    },
    {
      "index": 231,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_CharmingSanta",
      "voice_name": "Charming Santa",
      "gender_hint": "unknown"
    },
    {
      "index": 232,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_CharmingLady",
      "voice_name": "Charming Lady",
      "gender_hint": "female"
    },
    {
      "index": 233,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Ghost",
      "voice_name": "Ghost",
      "gender_hint": "unknown"
    },
    {
      "index": 234,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_HumorousElder",
      "voice_name": "Humorous Elder",
      "gender_hint": "unknown"
    },
    {
      "index": 235,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_CalmLeader",
      "voice_name": "Calm Leader",
      "gender_hint": "unknown"
    },
    {
      "index": 236,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_GentleTeacher",
      "voice_name": "Gentle Teacher",
      "gender_hint": "unknown"
    },
    {
      "index": 237,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_EnergeticBoy",
      "voice_name": "Energetic Boy",
      "gender_hint": "male"
    },
    {
      "index": 238,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_ReliableMan",
      "voice_name": "Reliable Man",
      "gender_hint": "male"
    },
    {
      "index": 239,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_SereneElder",
      "voice_name": "Serene Elder",
      "gender_hint": "unknown"
    },
)zv"
      R"zv(    {
      "index": 240,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_GrimReaper",
      "voice_name": "Grim Reaper",
      "gender_hint": "unknown"
    },
    {
      "index": 241,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_AssertiveQueen",
      "voice_name": "Assertive Queen",
      "gender_hint": "female"
    },
    {
      "index": 242,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_WhimsicalGirl",
      "voice_name": "Whimsical Girl",
      "gender_hint": "female"
    },
    {
      "index": 243,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_StressedLady",
      "voice_name": "Stressed Lady",
      "gender_hint": "female"
    },
    {
      "index": 244,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_FriendlyNeighbor",
      "voice_name": "Friendly Neighbor",
      "gender_hint": "unknown"
    },
    {
      "index": 245,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_CaringGirlfriend",
      "voice_name": "Caring Girlfriend",
      "gender_hint": "female"
    },
    {
      "index": 246,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_PowerfulSoldier",
      "voice_name": "Powerful Soldier",
      "gender_hint": "unknown"
    },
    {
      "index": 247,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_FascinatingBoy",
      "voice_name": "Fascinating Boy",
      "gender_hint": "male"
    },
    {
      "index": 248,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_RomanticHusband",
      "voice_name": "Romantic Husband",
      "gender_hint": "male"
    },
    {
      "index": 249,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_StrictBoss",
      "voice_name": "Strict Boss",
      "gender_hint": "male"
    },
    {
      "index": 250,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_InspiringLady",
      "voice_name": "Inspiring Lady",
      "gender_hint": "female"
    },
    {
      "index": 251,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_PlayfulSpirit",
      "voice_name": "Playful Spirit",
      "gender_hint": "unknown"
    },
    {
      "index": 252,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_ElegantGirl",
      "voice_name": "Elegant Girl",
      "gender_hint": "female"
    },
    {
      "index": 253,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_CompellingGirl",
      "voice_name": "Compelling Girl",
      "gender_hint": "female"
    },
    {
      "index": 254,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_PowerfulVeteran",
      "voice_name": "Powerful Veteran",
      "gender_hint": "unknown"
    },
    {
      "index": 255,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_SensibleManager",
      "voice_name": "Sensible Manager",
      "gender_hint": "male"
    },
    {
      "index": 256,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_ThoughtfulLady",
      "voice_name": "Thoughtful Lady",
      "gender_hint": "female"
    },
    {
      "index": 257,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_TheatricalActor",
      "voice_name": "Theatrical Actor",
      "gender_hint": "unknown"
    },
    {
      "index": 258,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_FragileBoy",
      "voice_name": "Fragile Boy",
      "gender_hint": "male"
    },
    {
      "index": 259,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_ChattyGirl",
      "voice_name": "Chatty Girl",
      "gender_hint": "female"
    },
    {
      "index": 260,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_Conscientiousinstructor",
      "voice_name": "Conscientiousinstructor",
      "gender_hint": "unknown"
    },
    {
      "index": 261,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_RationalMan",
      "voice_name": "Rational Man",
      "gender_hint": "male"
    },
    {
      "index": 262,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_WiseScholar",
      "voice_name": "Wise Scholar",
      "gender_hint": "unknown"
    },
    {
      "index": 263,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_FrankLady",
      "voice_name": "Frank Lady",
      "gender_hint": "female"
    },
    {
      "index": 264,
      "language_zh": "葡萄牙文",
      "language_en": "Portuguese",
      "language_boost": "Portuguese",
      "voice_id": "Portuguese_DeterminedManager",
      "voice_name": "Determined Manager",
      "gender_hint": "male"
    },
    {
      "index": 265,
      "language_zh": "法文",
      "language_en": "French",
      "language_boost": "French",
      "voice_id": "French_Male_Speech_New",
      "voice_name": "Male Speech New",
      "gender_hint": "male"
    },
    {
      "index": 266,
      "language_zh": "法文",
      "language_en": "French",
      "language_boost": "French",
      "voice_id": "French_Female_News Anchor",
      "voice_name": "Patient Female Presenter",
      "gender_hint": "female"
    },
    {
      "index": 267,
      "language_zh": "法文",
      "language_en": "French",
      "language_boost": "French",
      "voice_id": "French_CasualMan",
      "voice_name": "Casual Man",
      "gender_hint": "male"
    },
    {
      "index": 268,
      "language_zh": "法文",
      "language_en": "French",
      "language_boost": "French",
      "voice_id": "French_MovieLeadFemale",
      "voice_name": "Movie Lead Female",
      "gender_hint": "female"
    },
    {
      "index": 269,
      "language_zh": "法文",
      "language_en": "French",
      "language_boost": "French",
      "voice_id": "French_FemaleAnchor",
      "voice_name": "Female Anchor",
      "gender_hint": "female"
    },
    {
      "index": 270,
      "language_zh": "法文",
      "language_en": "French",
      "language_boost": "French",
      "voice_id": "French_MaleNarrator",
      "voice_name": "Male Narrator",
      "gender_hint": "male"
    },
    {
      "index": 271,
      "language_zh": "印尼文",
      "language_en": "Indonesian",
      "language_boost": "Indonesian",
      "voice_id": "Indonesian_SweetGirl",
      "voice_name": "Sweet Girl",
      "gender_hint": "female"
    },
    {
      "index": 272,
      "language_zh": "印尼文",
      "language_en": "Indonesian",
      "language_boost": "Indonesian",
      "voice_id": "Indonesian_ReservedYoungMan",
      "voice_name": "Reserved Young Man",
      "gender_hint": "male"
    },
    {
      "index": 273,
      "language_zh": "印尼文",
      "language_en": "Indonesian",
      "language_boost": "Indonesian",
      "voice_id": "Indonesian_CharmingGirl",
      "voice_name": "Charming Girl",
      "gender_hint": "female"
    },
    {
      "index": 274,
      "language_zh": "印尼文",
      "language_en": "Indonesian",
      "language_boost": "Indonesian",
      "voice_id": "Indonesian_CalmWoman",
      "voice_name": "Calm Woman",
      "gender_hint": "female"
    },
    {
      "index": 275,
      "language_zh": "印尼文",
      "language_en": "Indonesian",
      "language_boost": "Indonesian",
      "voice_id": "Indonesian_ConfidentWoman",
      "voice_name": "Confident Woman",
      "gender_hint": "female"
    },
    {
      "index": 276,
      "language_zh": "印尼文",
      "language_en": "Indonesian",
      "language_boost": "Indonesian",
      "voice_id": "Indonesian_CaringMan",
      "voice_name": "Caring Man",
      "gender_hint": "male"
    },
    {
      "index": 277,
      "language_zh": "印尼文",
      "language_en": "Indonesian",
      "language_boost": "Indonesian",
      "voice_id": "Indonesian_BossyLeader",
      "voice_name": "Bossy Leader",
      "gender_hint": "male"
    },
    {
      "index": 278,
      "language_zh": "印尼文",
      "language_en": "Indonesian",
      "language_boost": "Indonesian",
      "voice_id": "Indonesian_DeterminedBoy",
      "voice_name": "Determined Boy",
      "gender_hint": "male"
    },
    {
      "index": 279,
      "language_zh": "印尼文",
      "language_en": "Indonesian",
      "language_boost": "Indonesian",
      "voice_id": "Indonesian_GentleGirl",
      "voice_name": "Gentle Girl",
      "gender_hint": "female"
    },
    {
      "index": 280,
      "language_zh": "德文",
      "language_en": "German",
      "language_boost": "German",
      "voice_id": "German_FriendlyMan",
      "voice_name": "Friendly Man",
      "gender_hint": "male"
    },
    {
      "index": 281,
      "language_zh": "德文",
      "language_en": "German",
      "language_boost": "German",
      "voice_id": "German_SweetLady",
      "voice_name": "Sweet Lady",
      "gender_hint": "female"
    },
    {
      "index": 282,
      "language_zh": "德文",
      "language_en": "German",
      "language_boost": "German",
      "voice_id": "German_PlayfulMan",
      "voice_name": "Playful Man",
      "gender_hint": "male"
    },
    {
      "index": 283,
      "language_zh": "俄文",
      "language_en": "Russian",
      "language_boost": "Russian",
      "voice_id": "Russian_HandsomeChildhoodFriend",
      "voice_name": "Handsome Childhood Friend",
      "gender_hint": "unknown"
    },
    {
      "index": 284,
      "language_zh": "俄文",
      "language_en": "Russian",
      "language_boost": "Russian",
      "voice_id": "Russian_BrightHeroine",
      "voice_name": "Bright Heroine",
      "gender_hint": "female"
    },
    {
      "index": 285,
      "language_zh": "俄文",
      "language_en": "Russian",
      "language_boost": "Russian",
      "voice_id": "Russian_AmbitiousWoman",
      "voice_name": "Ambitious Woman",
      "gender_hint": "female"
    },
    {
      "index": 286,
      "language_zh": "俄文",
      "language_en": "Russian",
      "language_boost": "Russian",
      "voice_id": "Russian_ReliableMan",
      "voice_name": "Reliable Man",
      "gender_hint": "male"
    },
    {
      "index": 287,
      "language_zh": "俄文",
      "language_en": "Russian",
      "language_boost": "Russian",
      "voice_id": "Russian_CrazyQueen",
)zv"
      R"zv(      "voice_name": "Crazy Queen",
      "gender_hint": "female"
    },
    {
      "index": 288,
      "language_zh": "俄文",
      "language_en": "Russian",
      "language_boost": "Russian",
      "voice_id": "Russian_PessimisticGirl",
      "voice_name": "Pessimistic Girl",
      "gender_hint": "female"
    },
    {
      "index": 289,
      "language_zh": "俄文",
      "language_en": "Russian",
      "language_boost": "Russian",
      "voice_id": "Russian_AttractiveGuy",
      "voice_name": "Attractive Guy",
      "gender_hint": "unknown"
    },
    {
      "index": 290,
      "language_zh": "俄文",
      "language_en": "Russian",
      "language_boost": "Russian",
      "voice_id": "Russian_Bad-temperedBoy",
      "voice_name": "Bad-tempered Boy",
      "gender_hint": "male"
    },
    {
      "index": 291,
      "language_zh": "意大利文",
      "language_en": "Italian",
      "language_boost": "Italian",
      "voice_id": "Italian_BraveHeroine",
      "voice_name": "Brave Heroine",
      "gender_hint": "unknown"
    },
    {
      "index": 292,
      "language_zh": "意大利文",
      "language_en": "Italian",
      "language_boost": "Italian",
      "voice_id": "Italian_Narrator",
      "voice_name": "Narrator",
      "gender_hint": "unknown"
    },
    {
      "index": 293,
      "language_zh": "意大利文",
      "language_en": "Italian",
      "language_boost": "Italian",
      "voice_id": "Italian_WanderingSorcerer",
      "voice_name": "Wandering Sorcerer",
      "gender_hint": "unknown"
    },
    {
      "index": 294,
      "language_zh": "意大利文",
      "language_en": "Italian",
      "language_boost": "Italian",
      "voice_id": "Italian_DiligentLeader",
      "voice_name": "Diligent Leader",
      "gender_hint": "unknown"
    },
    {
      "index": 295,
      "language_zh": "阿拉伯文",
      "language_en": "Arabic",
      "language_boost": "Arabic",
      "voice_id": "Arabic_CalmWoman",
      "voice_name": "Calm Woman",
      "gender_hint": "female"
    },
    {
      "index": 296,
      "language_zh": "阿拉伯文",
      "language_en": "Arabic",
      "language_boost": "Arabic",
      "voice_id": "Arabic_FriendlyGuy",
      "voice_name": "Friendly Guy",
      "gender_hint": "unknown"
    },
    {
      "index": 297,
      "language_zh": "土耳其文",
      "language_en": "Turkish",
      "language_boost": "Turkish",
      "voice_id": "Turkish_CalmWoman",
      "voice_name": "Calm Woman",
      "gender_hint": "female"
    },
    {
      "index": 298,
      "language_zh": "土耳其文",
      "language_en": "Turkish",
      "language_boost": "Turkish",
      "voice_id": "Turkish_Trustworthyman",
      "voice_name": "Trustworthyman",
      "gender_hint": "male"
    },
    {
      "index": 299,
      "language_zh": "乌克兰文",
      "language_en": "Ukrainian",
      "language_boost": "Ukrainian",
      "voice_id": "Ukrainian_CalmWoman",
      "voice_name": "Calm Woman",
      "gender_hint": "female"
    },
    {
      "index": 300,
      "language_zh": "乌克兰文",
      "language_en": "Ukrainian",
      "language_boost": "Ukrainian",
      "voice_id": "Ukrainian_WiseScholar",
      "voice_name": "Wise Scholar",
      "gender_hint": "unknown"
    },
    {
      "index": 301,
      "language_zh": "荷兰文",
      "language_en": "Dutch",
      "language_boost": "Dutch",
      "voice_id": "Dutch_kindhearted_girl",
      "voice_name": "kindhearted girl",
      "gender_hint": "female"
    },
    {
      "index": 302,
      "language_zh": "荷兰文",
      "language_en": "Dutch",
      "language_boost": "Dutch",
      "voice_id": "Dutch_bossy_leader",
      "voice_name": "bossy leader",
      "gender_hint": "male"
    },
    {
      "index": 303,
      "language_zh": "越南文",
      "language_en": "Vietnamese",
      "language_boost": "Vietnamese",
      "voice_id": "Vietnamese_kindhearted_girl",
      "voice_name": "kindhearted girl",
      "gender_hint": "female"
    },
    {
      "index": 304,
      "language_zh": "泰文",
      "language_en": "Thai",
      "language_boost": "Thai",
      "voice_id": "Thai_male_1_sample8",
      "voice_name": "male 1 sample8",
      "gender_hint": "male"
    },
    {
      "index": 305,
      "language_zh": "泰文",
      "language_en": "Thai",
      "language_boost": "Thai",
      "voice_id": "Thai_male_2_sample2",
      "voice_name": "male 2 sample2",
      "gender_hint": "male"
    },
    {
      "index": 306,
      "language_zh": "泰文",
      "language_en": "Thai",
      "language_boost": "Thai",
      "voice_id": "Thai_female_1_sample1",
      "voice_name": "female 1 sample1",
      "gender_hint": "female"
    },
    {
      "index": 307,
      "language_zh": "泰文",
      "language_en": "Thai",
      "language_boost": "Thai",
      "voice_id": "Thai_female_2_sample2",
      "voice_name": "female 2 sample2",
      "gender_hint": "female"
    },
    {
      "index": 308,
      "language_zh": "波兰文",
      "language_en": "Polish",
      "language_boost": "Polish",
      "voice_id": "Polish_male_1_sample4",
      "voice_name": "male 1 sample4",
      "gender_hint": "male"
    },
    {
      "index": 309,
      "language_zh": "波兰文",
      "language_en": "Polish",
      "language_boost": "Polish",
      "voice_id": "Polish_male_2_sample3",
      "voice_name": "male 2 sample3",
      "gender_hint": "male"
    },
    {
      "index": 310,
      "language_zh": "波兰文",
      "language_en": "Polish",
      "language_boost": "Polish",
      "voice_id": "Polish_female_1_sample1",
      "voice_name": "female 1 sample1",
      "gender_hint": "female"
    },
    {
      "index": 311,
      "language_zh": "波兰文",
      "language_en": "Polish",
      "language_boost": "Polish",
      "voice_id": "Polish_female_2_sample3",
      "voice_name": "female 2 sample3",
      "gender_hint": "female"
    },
    {
      "index": 312,
      "language_zh": "罗马尼亚文",
      "language_en": "Romanian",
      "language_boost": "Romanian",
      "voice_id": "Romanian_male_1_sample2",
      "voice_name": "male 1 sample2",
      "gender_hint": "male"
    },
    {
      "index": 313,
      "language_zh": "罗马尼亚文",
      "language_en": "Romanian",
      "language_boost": "Romanian",
      "voice_id": "Romanian_male_2_sample1",
      "voice_name": "male 2 sample1",
      "gender_hint": "male"
    },
    {
      "index": 314,
      "language_zh": "罗马尼亚文",
      "language_en": "Romanian",
      "language_boost": "Romanian",
      "voice_id": "Romanian_female_1_sample4",
      "voice_name": "female 1 sample4",
      "gender_hint": "female"
    },
    {
      "index": 315,
      "language_zh": "罗马尼亚文",
      "language_en": "Romanian",
      "language_boost": "Romanian",
      "voice_id": "Romanian_female_2_sample1",
      "voice_name": "female 2 sample1",
      "gender_hint": "female"
    },
    {
      "index": 316,
      "language_zh": "希腊文",
      "language_en": "Greek",
      "language_boost": "Greek",
      "voice_id": "greek_male_1a_v1",
      "voice_name": "male 1a v1",
      "gender_hint": "male"
    },
    {
      "index": 317,
      "language_zh": "希腊文",
      "language_en": "Greek",
      "language_boost": "Greek",
      "voice_id": "Greek_female_1_sample1",
      "voice_name": "female 1 sample1",
      "gender_hint": "female"
    },
    {
      "index": 318,
      "language_zh": "希腊文",
      "language_en": "Greek",
      "language_boost": "Greek",
      "voice_id": "Greek_female_2_sample3",
      "voice_name": "female 2 sample3",
      "gender_hint": "female"
    },
    {
      "index": 319,
      "language_zh": "捷克文",
      "language_en": "Czech",
      "language_boost": "Czech",
      "voice_id": "czech_male_1_v1",
      "voice_name": "male 1 v1",
      "gender_hint": "male"
    },
    {
      "index": 320,
      "language_zh": "捷克文",
      "language_en": "Czech",
      "language_boost": "Czech",
      "voice_id": "czech_female_5_v7",
      "voice_name": "female 5 v7",
      "gender_hint": "female"
    },
    {
      "index": 321,
      "language_zh": "捷克文",
      "language_en": "Czech",
      "language_boost": "Czech",
      "voice_id": "czech_female_2_v2",
      "voice_name": "female 2 v2",
      "gender_hint": "female"
    },
    {
      "index": 322,
      "language_zh": "芬兰文",
      "language_en": "Finnish",
      "language_boost": "Finnish",
      "voice_id": "finnish_male_3_v1",
      "voice_name": "male 3 v1",
      "gender_hint": "male"
    },
    {
      "index": 323,
      "language_zh": "芬兰文",
      "language_en": "Finnish",
      "language_boost": "Finnish",
      "voice_id": "finnish_male_1_v2",
      "voice_name": "male 1 v2",
      "gender_hint": "male"
    },
    {
      "index": 324,
      "language_zh": "芬兰文",
      "language_en": "Finnish",
      "language_boost": "Finnish",
      "voice_id": "finnish_female_4_v1",
      "voice_name": "female 4 v1",
      "gender_hint": "female"
    },
    {
      "index": 325,
      "language_zh": "印地文",
      "language_en": "Hindi",
      "language_boost": "Hindi",
      "voice_id": "hindi_male_1_v2",
      "voice_name": "male 1 v2",
      "gender_hint": "male"
    },
    {
      "index": 326,
      "language_zh": "印地文",
      "language_en": "Hindi",
      "language_boost": "Hindi",
      "voice_id": "hindi_female_2_v1",
      "voice_name": "female 2 v1",
      "gender_hint": "female"
    },
    {
      "index": 327,
      "language_zh": "印地文",
      "language_en": "Hindi",
      "language_boost": "Hindi",
      "voice_id": "hindi_female_1_v2",
      "voice_name": "News Anchor",
      "gender_hint": "female"
    }
  ],
  "by_language": {
    "Chinese": [
      {
        "index": 1,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "male-qn-qingse",
        "voice_name": "青涩青年音色",
        "gender_hint": "male"
      },
      {
        "index": 2,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "male-qn-jingying",
        "voice_name": "精英青年音色",
        "gender_hint": "male"
      },
      {
        "index": 3,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "male-qn-badao",
        "voice_name": "霸道青年音色",
        "gender_hint": "male"
      },
      {
        "index": 4,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "male-qn-daxuesheng",
        "voice_name": "青年大学生音色",
        "gender_hint": "male"
      },
      {
        "index": 5,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "female-shaonv",
        "voice_name": "少女音色",
        "gender_hint": "female"
      },
      {
        "index": 6,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "female-yujie",
        "voice_name": "御姐音色",
        "gender_hint": "female"
      },
      {
        "index": 7,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "female-chengshu",
        "voice_name": "成熟女性音色",
        "gender_hint": "female"
      },
      {
        "index": 8,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "female-tianmei",
        "voice_name": "甜美女性音色",
        "gender_hint": "female"
)zv"
      R"zv(      },
      {
        "index": 9,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "male-qn-qingse-jingpin",
        "voice_name": "青涩青年音色-beta",
        "gender_hint": "male"
      },
      {
        "index": 10,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "male-qn-jingying-jingpin",
        "voice_name": "精英青年音色-beta",
        "gender_hint": "male"
      },
      {
        "index": 11,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "male-qn-badao-jingpin",
        "voice_name": "霸道青年音色-beta",
        "gender_hint": "male"
      },
      {
        "index": 12,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "male-qn-daxuesheng-jingpin",
        "voice_name": "青年大学生音色-beta",
        "gender_hint": "male"
      },
      {
        "index": 13,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "female-shaonv-jingpin",
        "voice_name": "少女音色-beta",
        "gender_hint": "female"
      },
      {
        "index": 14,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "female-yujie-jingpin",
        "voice_name": "御姐音色-beta",
        "gender_hint": "female"
      },
      {
        "index": 15,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "female-chengshu-jingpin",
        "voice_name": "成熟女性音色-beta",
        "gender_hint": "female"
      },
      {
        "index": 16,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "female-tianmei-jingpin",
        "voice_name": "甜美女性音色-beta",
        "gender_hint": "female"
      },
      {
        "index": 17,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "clever_boy",
        "voice_name": "聪明男童",
        "gender_hint": "male"
      },
      {
        "index": 18,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "cute_boy",
        "voice_name": "可爱男童",
        "gender_hint": "male"
      },
      {
        "index": 19,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "lovely_girl",
        "voice_name": "萌萌女童",
        "gender_hint": "female"
      },
      {
        "index": 20,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "cartoon_pig",
        "voice_name": "卡通猪小琪",
        "gender_hint": "unknown"
      },
      {
        "index": 21,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "bingjiao_didi",
        "voice_name": "病娇弟弟",
        "gender_hint": "male"
      },
      {
        "index": 22,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "junlang_nanyou",
        "voice_name": "俊朗男友",
        "gender_hint": "male"
      },
      {
        "index": 23,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "chunzhen_xuedi",
        "voice_name": "纯真学弟",
        "gender_hint": "male"
      },
      {
        "index": 24,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "lengdan_xiongzhang",
        "voice_name": "冷淡学长",
        "gender_hint": "male"
      },
      {
        "index": 25,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "badao_shaoye",
        "voice_name": "霸道少爷",
        "gender_hint": "male"
      },
      {
        "index": 26,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "tianxin_xiaoling",
        "voice_name": "甜心小玲",
        "gender_hint": "unknown"
      },
      {
        "index": 27,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "qiaopi_mengmei",
        "voice_name": "俏皮萌妹",
        "gender_hint": "unknown"
      },
      {
        "index": 28,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "wumei_yujie",
        "voice_name": "妩媚御姐",
        "gender_hint": "unknown"
      },
      {
        "index": 29,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "diadia_xuemei",
        "voice_name": "嗲嗲学妹",
        "gender_hint": "unknown"
      },
      {
        "index": 30,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "danya_xuejie",
        "voice_name": "淡雅学姐",
        "gender_hint": "unknown"
      },
      {
        "index": 31,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Reliable_Executive",
        "voice_name": "沉稳高管",
        "gender_hint": "male"
      },
      {
        "index": 32,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_News_Anchor",
        "voice_name": "新闻女声",
        "gender_hint": "female"
      },
      {
        "index": 33,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Mature_Woman",
        "voice_name": "傲娇御姐",
        "gender_hint": "female"
      },
      {
        "index": 34,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Unrestrained_Young_Man",
        "voice_name": "不羁青年",
        "gender_hint": "male"
      },
      {
        "index": 35,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Arrogant_Miss",
        "voice_name": "嚣张小姐",
        "gender_hint": "unknown"
      },
      {
        "index": 36,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Robot_Armor",
        "voice_name": "机械战甲",
        "gender_hint": "unknown"
      },
      {
        "index": 37,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Kind-hearted_Antie",
        "voice_name": "热心大婶",
        "gender_hint": "female"
      },
      {
        "index": 38,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_HK_Flight_Attendant",
        "voice_name": "港普空姐",
        "gender_hint": "female"
      },
      {
        "index": 39,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Humorous_Elder",
        "voice_name": "搞笑大爷",
        "gender_hint": "male"
      },
      {
        "index": 40,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Gentleman",
        "voice_name": "温润男声",
        "gender_hint": "male"
      },
      {
        "index": 41,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Warm_Bestie",
        "voice_name": "温暖闺蜜",
        "gender_hint": "female"
      },
      {
        "index": 42,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Male_Announcer",
        "voice_name": "播报男声",
        "gender_hint": "male"
      },
      {
        "index": 43,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Sweet_Lady",
        "voice_name": "甜美女声",
        "gender_hint": "female"
      },
      {
        "index": 44,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Southern_Young_Man",
        "voice_name": "南方小哥",
        "gender_hint": "male"
      },
      {
        "index": 45,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Wise_Women",
        "voice_name": "阅历姐姐",
        "gender_hint": "female"
      },
      {
        "index": 46,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Gentle_Youth",
        "voice_name": "温润青年",
        "gender_hint": "male"
      },
      {
        "index": 47,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Warm_Girl",
        "voice_name": "温暖少女",
        "gender_hint": "female"
      },
      {
        "index": 48,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Kind-hearted_Elder",
        "voice_name": "花甲奶奶",
        "gender_hint": "female"
      },
      {
        "index": 49,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Cute_Spirit",
        "voice_name": "憨憨萌兽",
        "gender_hint": "male"
      },
      {
        "index": 50,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Radio_Host",
        "voice_name": "电台男主播",
        "gender_hint": "male"
      },
      {
        "index": 51,
        "language_zh": "中文 (普通话)",
)zv"
      R"zv(        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Lyrical_Voice",
        "voice_name": "抒情男声",
        "gender_hint": "male"
      },
      {
        "index": 52,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Straightforward_Boy",
        "voice_name": "率真弟弟",
        "gender_hint": "male"
      },
      {
        "index": 53,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Sincere_Adult",
        "voice_name": "真诚青年",
        "gender_hint": "male"
      },
      {
        "index": 54,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Gentle_Senior",
        "voice_name": "温柔学姐",
        "gender_hint": "female"
      },
      {
        "index": 55,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Stubborn_Friend",
        "voice_name": "嘴硬竹马",
        "gender_hint": "male"
      },
      {
        "index": 56,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Crisp_Girl",
        "voice_name": "清脆少女",
        "gender_hint": "female"
      },
      {
        "index": 57,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Pure-hearted_Boy",
        "voice_name": "清澈邻家弟弟",
        "gender_hint": "male"
      },
      {
        "index": 58,
        "language_zh": "中文 (普通话)",
        "language_en": "Chinese (Mandarin)",
        "language_boost": "Chinese",
        "voice_id": "Chinese (Mandarin)_Soft_Girl",
        "voice_name": "柔和少女",
        "gender_hint": "female"
      }
    ],
    "Chinese,Yue": [
      {
        "index": 59,
        "language_zh": "中文 (粤语)",
        "language_en": "Chinese (Cantonese)",
        "language_boost": "Chinese,Yue",
        "voice_id": "Cantonese_ProfessionalHost（F)",
        "voice_name": "专业女主持",
        "gender_hint": "unknown"
      },
      {
        "index": 60,
        "language_zh": "中文 (粤语)",
        "language_en": "Chinese (Cantonese)",
        "language_boost": "Chinese,Yue",
        "voice_id": "Cantonese_GentleLady",
        "voice_name": "温柔女声",
        "gender_hint": "female"
      },
      {
        "index": 61,
        "language_zh": "中文 (粤语)",
        "language_en": "Chinese (Cantonese)",
        "language_boost": "Chinese,Yue",
        "voice_id": "Cantonese_ProfessionalHost（M)",
        "voice_name": "专业男主持",
        "gender_hint": "unknown"
      },
      {
        "index": 62,
        "language_zh": "中文 (粤语)",
        "language_en": "Chinese (Cantonese)",
        "language_boost": "Chinese,Yue",
        "voice_id": "Cantonese_PlayfulMan",
        "voice_name": "活泼男声",
        "gender_hint": "male"
      },
      {
        "index": 63,
        "language_zh": "中文 (粤语)",
        "language_en": "Chinese (Cantonese)",
        "language_boost": "Chinese,Yue",
        "voice_id": "Cantonese_CuteGirl",
        "voice_name": "可爱女孩",
        "gender_hint": "female"
      },
      {
        "index": 64,
        "language_zh": "中文 (粤语)",
        "language_en": "Chinese (Cantonese)",
        "language_boost": "Chinese,Yue",
        "voice_id": "Cantonese_KindWoman",
        "voice_name": "善良女声",
        "gender_hint": "female"
      }
    ],
    "English": [
      {
        "index": 65,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "Santa_Claus",
        "voice_name": "Santa Claus",
        "gender_hint": "unknown"
      },
      {
        "index": 66,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "Grinch",
        "voice_name": "Grinch",
        "gender_hint": "unknown"
      },
      {
        "index": 67,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "Rudolph",
        "voice_name": "Rudolph",
        "gender_hint": "unknown"
      },
      {
        "index": 68,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "Arnold",
        "voice_name": "Arnold",
        "gender_hint": "unknown"
      },
      {
        "index": 69,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "Charming_Santa",
        "voice_name": "Charming Santa",
        "gender_hint": "unknown"
      },
      {
        "index": 70,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "Charming_Lady",
        "voice_name": "Charming Lady",
        "gender_hint": "female"
      },
      {
        "index": 71,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "Sweet_Girl",
        "voice_name": "Sweet Girl",
        "gender_hint": "female"
      },
      {
        "index": 72,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "Cute_Elf",
        "voice_name": "Cute Elf",
        "gender_hint": "unknown"
      },
      {
        "index": 73,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "Attractive_Girl",
        "voice_name": "Attractive Girl",
        "gender_hint": "female"
      },
      {
        "index": 74,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "Serene_Woman",
        "voice_name": "Serene Woman",
        "gender_hint": "female"
      },
      {
        "index": 75,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "English_Trustworthy_Man",
        "voice_name": "Trustworthy Man",
        "gender_hint": "male"
      },
      {
        "index": 76,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "English_Graceful_Lady",
        "voice_name": "Graceful Lady",
        "gender_hint": "female"
      },
      {
        "index": 77,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "English_Aussie_Bloke",
        "voice_name": "Aussie Bloke",
        "gender_hint": "unknown"
      },
      {
        "index": 78,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "English_Whispering_girl",
        "voice_name": "Whispering girl",
        "gender_hint": "female"
      },
      {
        "index": 79,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "English_Diligent_Man",
        "voice_name": "Diligent Man",
        "gender_hint": "male"
      },
      {
        "index": 80,
        "language_zh": "英文",
        "language_en": "English",
        "language_boost": "English",
        "voice_id": "English_Gentle-voiced_man",
        "voice_name": "Gentle-voiced man",
        "gender_hint": "male"
      }
    ],
    "Japanese": [
      {
        "index": 81,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_IntellectualSenior",
        "voice_name": "Intellectual Senior",
        "gender_hint": "unknown"
      },
      {
        "index": 82,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_DecisivePrincess",
        "voice_name": "Decisive Princess",
        "gender_hint": "female"
      },
      {
        "index": 83,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_LoyalKnight",
        "voice_name": "Loyal Knight",
        "gender_hint": "unknown"
      },
      {
        "index": 84,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_DominantMan",
        "voice_name": "Dominant Man",
        "gender_hint": "male"
      },
      {
        "index": 85,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_SeriousCommander",
        "voice_name": "Serious Commander",
        "gender_hint": "male"
      },
      {
        "index": 86,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_ColdQueen",
        "voice_name": "Cold Queen",
        "gender_hint": "female"
      },
      {
        "index": 87,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_DependableWoman",
        "voice_name": "Dependable Woman",
        "gender_hint": "female"
      },
      {
        "index": 88,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_GentleButler",
        "voice_name": "Gentle Butler",
        "gender_hint": "unknown"
      },
      {
        "index": 89,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_KindLady",
        "voice_name": "Kind Lady",
        "gender_hint": "female"
      },
      {
        "index": 90,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_CalmLady",
        "voice_name": "Calm Lady",
        "gender_hint": "female"
      },
      {
        "index": 91,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_OptimisticYouth",
        "voice_name": "Optimistic Youth",
        "gender_hint": "unknown"
      },
      {
        "index": 92,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_GenerousIzakayaOwner",
        "voice_name": "Generous Izakaya Owner",
        "gender_hint": "unknown"
      },
      {
        "index": 93,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_SportyStudent",
        "voice_name": "Sporty Student",
        "gender_hint": "unknown"
      },
      {
        "index": 94,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_InnocentBoy",
        "voice_name": "Innocent Boy",
        "gender_hint": "male"
      },
      {
        "index": 95,
        "language_zh": "日文",
        "language_en": "Japanese",
        "language_boost": "Japanese",
        "voice_id": "Japanese_GracefulMaiden",
        "voice_name": "Graceful Maiden",
        "gender_hint": "unknown"
      }
    ],
)zv"
      R"zv(    "Korean": [
      {
        "index": 96,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_SweetGirl",
        "voice_name": "Sweet Girl",
        "gender_hint": "female"
      },
      {
        "index": 97,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_CheerfulBoyfriend",
        "voice_name": "Cheerful Boyfriend",
        "gender_hint": "male"
      },
      {
        "index": 98,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_EnchantingSister",
        "voice_name": "Enchanting Sister",
        "gender_hint": "female"
      },
      {
        "index": 99,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_ShyGirl",
        "voice_name": "Shy Girl",
        "gender_hint": "female"
      },
      {
        "index": 100,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_ReliableSister",
        "voice_name": "Reliable Sister",
        "gender_hint": "female"
      },
      {
        "index": 101,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_StrictBoss",
        "voice_name": "Strict Boss",
        "gender_hint": "male"
      },
      {
        "index": 102,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_SassyGirl",
        "voice_name": "Sassy Girl",
        "gender_hint": "female"
      },
      {
        "index": 103,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_ChildhoodFriendGirl",
        "voice_name": "Childhood Friend Girl",
        "gender_hint": "female"
      },
      {
        "index": 104,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_PlayboyCharmer",
        "voice_name": "Playboy Charmer",
        "gender_hint": "male"
      },
      {
        "index": 105,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_ElegantPrincess",
        "voice_name": "Elegant Princess",
        "gender_hint": "female"
      },
      {
        "index": 106,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_BraveFemaleWarrior",
        "voice_name": "Brave Female Warrior",
        "gender_hint": "female"
      },
      {
        "index": 107,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_BraveYouth",
        "voice_name": "Brave Youth",
        "gender_hint": "unknown"
      },
      {
        "index": 108,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_CalmLady",
        "voice_name": "Calm Lady",
        "gender_hint": "female"
      },
      {
        "index": 109,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_EnthusiasticTeen",
        "voice_name": "Enthusiastic Teen",
        "gender_hint": "unknown"
      },
      {
        "index": 110,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_SoothingLady",
        "voice_name": "Soothing Lady",
        "gender_hint": "female"
      },
      {
        "index": 111,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_IntellectualSenior",
        "voice_name": "Intellectual Senior",
        "gender_hint": "unknown"
      },
      {
        "index": 112,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_LonelyWarrior",
        "voice_name": "Lonely Warrior",
        "gender_hint": "unknown"
      },
      {
        "index": 113,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_MatureLady",
        "voice_name": "Mature Lady",
        "gender_hint": "female"
      },
      {
        "index": 114,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_InnocentBoy",
        "voice_name": "Innocent Boy",
        "gender_hint": "male"
      },
      {
        "index": 115,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_CharmingSister",
        "voice_name": "Charming Sister",
        "gender_hint": "female"
      },
      {
        "index": 116,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_AthleticStudent",
        "voice_name": "Athletic Student",
        "gender_hint": "unknown"
      },
      {
        "index": 117,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_BraveAdventurer",
        "voice_name": "Brave Adventurer",
        "gender_hint": "unknown"
      },
      {
        "index": 118,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_CalmGentleman",
        "voice_name": "Calm Gentleman",
        "gender_hint": "male"
      },
      {
        "index": 119,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_WiseElf",
        "voice_name": "Wise Elf",
        "gender_hint": "unknown"
      },
      {
        "index": 120,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_CheerfulCoolJunior",
        "voice_name": "Cheerful Cool Junior",
        "gender_hint": "unknown"
      },
      {
        "index": 121,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_DecisiveQueen",
        "voice_name": "Decisive Queen",
        "gender_hint": "female"
      },
      {
        "index": 122,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_ColdYoungMan",
        "voice_name": "Cold Young Man",
        "gender_hint": "male"
      },
      {
        "index": 123,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_MysteriousGirl",
        "voice_name": "Mysterious Girl",
        "gender_hint": "female"
      },
      {
        "index": 124,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_QuirkyGirl",
        "voice_name": "Quirky Girl",
        "gender_hint": "female"
      },
      {
        "index": 125,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_ConsiderateSenior",
        "voice_name": "Considerate Senior",
        "gender_hint": "unknown"
      },
      {
        "index": 126,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_CheerfulLittleSister",
        "voice_name": "Cheerful Little Sister",
        "gender_hint": "female"
      },
      {
        "index": 127,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_DominantMan",
        "voice_name": "Dominant Man",
        "gender_hint": "male"
      },
      {
        "index": 128,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_AirheadedGirl",
        "voice_name": "Airheaded Girl",
        "gender_hint": "female"
      },
      {
        "index": 129,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_ReliableYouth",
        "voice_name": "Reliable Youth",
        "gender_hint": "unknown"
      },
      {
        "index": 130,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_FriendlyBigSister",
        "voice_name": "Friendly Big Sister",
        "gender_hint": "female"
      },
      {
        "index": 131,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_GentleBoss",
        "voice_name": "Gentle Boss",
        "gender_hint": "male"
      },
      {
        "index": 132,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_ColdGirl",
        "voice_name": "Cold Girl",
        "gender_hint": "female"
      },
      {
        "index": 133,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_HaughtyLady",
        "voice_name": "Haughty Lady",
        "gender_hint": "female"
      },
      {
        "index": 134,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_CharmingElderSister",
        "voice_name": "Charming Elder Sister",
        "gender_hint": "female"
      },
      {
        "index": 135,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_IntellectualMan",
        "voice_name": "Intellectual Man",
        "gender_hint": "male"
      },
      {
        "index": 136,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_CaringWoman",
        "voice_name": "Caring Woman",
        "gender_hint": "female"
      },
      {
        "index": 137,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_WiseTeacher",
        "voice_name": "Wise Teacher",
        "gender_hint": "unknown"
      },
      {
        "index": 138,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_ConfidentBoss",
        "voice_name": "Confident Boss",
        "gender_hint": "male"
      },
      {
        "index": 139,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_AthleticGirl",
        "voice_name": "Athletic Girl",
        "gender_hint": "female"
      },
      {
        "index": 140,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_PossessiveMan",
        "voice_name": "Possessive Man",
        "gender_hint": "male"
      },
      {
        "index": 141,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_GentleWoman",
        "voice_name": "Gentle Woman",
        "gender_hint": "female"
      },
      {
        "index": 142,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
)zv"
      R"zv(        "voice_id": "Korean_CockyGuy",
        "voice_name": "Cocky Guy",
        "gender_hint": "unknown"
      },
      {
        "index": 143,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_ThoughtfulWoman",
        "voice_name": "Thoughtful Woman",
        "gender_hint": "female"
      },
      {
        "index": 144,
        "language_zh": "韩文",
        "language_en": "Korean",
        "language_boost": "Korean",
        "voice_id": "Korean_OptimisticYouth",
        "voice_name": "Optimistic Youth",
        "gender_hint": "unknown"
      }
    ],
    "Spanish": [
      {
        "index": 145,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_SereneWoman",
        "voice_name": "Serene Woman",
        "gender_hint": "female"
      },
      {
        "index": 146,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_MaturePartner",
        "voice_name": "Mature Partner",
        "gender_hint": "unknown"
      },
      {
        "index": 147,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_CaptivatingStoryteller",
        "voice_name": "Captivating Storyteller",
        "gender_hint": "unknown"
      },
      {
        "index": 148,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Narrator",
        "voice_name": "Narrator",
        "gender_hint": "unknown"
      },
      {
        "index": 149,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_WiseScholar",
        "voice_name": "Wise Scholar",
        "gender_hint": "unknown"
      },
      {
        "index": 150,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Kind-heartedGirl",
        "voice_name": "Kind-hearted Girl",
        "gender_hint": "female"
      },
      {
        "index": 151,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_DeterminedManager",
        "voice_name": "Determined Manager",
        "gender_hint": "male"
      },
      {
        "index": 152,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_BossyLeader",
        "voice_name": "Bossy Leader",
        "gender_hint": "male"
      },
      {
        "index": 153,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_ReservedYoungMan",
        "voice_name": "Reserved Young Man",
        "gender_hint": "male"
      },
      {
        "index": 154,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_ConfidentWoman",
        "voice_name": "Confident Woman",
        "gender_hint": "female"
      },
      {
        "index": 155,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_ThoughtfulMan",
        "voice_name": "Thoughtful Man",
        "gender_hint": "male"
      },
      {
        "index": 156,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Strong-WilledBoy",
        "voice_name": "Strong-Willed Boy",
        "gender_hint": "male"
      },
      {
        "index": 157,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_SophisticatedLady",
        "voice_name": "Sophisticated Lady",
        "gender_hint": "female"
      },
      {
        "index": 158,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_RationalMan",
        "voice_name": "Rational Man",
        "gender_hint": "male"
      },
      {
        "index": 159,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_AnimeCharacter",
        "voice_name": "Anime Character",
        "gender_hint": "unknown"
      },
      {
        "index": 160,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Deep-tonedMan",
        "voice_name": "Deep-toned Man",
        "gender_hint": "male"
      },
      {
        "index": 161,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Fussyhostess",
        "voice_name": "Fussyhostess",
        "gender_hint": "female"
      },
      {
        "index": 162,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_SincereTeen",
        "voice_name": "Sincere Teen",
        "gender_hint": "unknown"
      },
      {
        "index": 163,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_FrankLady",
        "voice_name": "Frank Lady",
        "gender_hint": "female"
      },
      {
        "index": 164,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Comedian",
        "voice_name": "Comedian",
        "gender_hint": "unknown"
      },
      {
        "index": 165,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Debator",
        "voice_name": "Debator",
        "gender_hint": "unknown"
      },
      {
        "index": 166,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_ToughBoss",
        "voice_name": "Tough Boss",
        "gender_hint": "male"
      },
      {
        "index": 167,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Wiselady",
        "voice_name": "Wiselady",
        "gender_hint": "female"
      },
      {
        "index": 168,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Steadymentor",
        "voice_name": "Steadymentor",
        "gender_hint": "unknown"
      },
      {
        "index": 169,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Jovialman",
        "voice_name": "Jovialman",
        "gender_hint": "male"
      },
      {
        "index": 170,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_SantaClaus",
        "voice_name": "Santa Claus",
        "gender_hint": "unknown"
      },
      {
        "index": 171,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Rudolph",
        "voice_name": "Rudolph",
        "gender_hint": "unknown"
      },
      {
        "index": 172,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Intonategirl",
        "voice_name": "Intonategirl",
        "gender_hint": "female"
      },
      {
        "index": 173,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Arnold",
        "voice_name": "Arnold",
        "gender_hint": "unknown"
      },
      {
        "index": 174,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_Ghost",
        "voice_name": "Ghost",
        "gender_hint": "unknown"
      },
      {
        "index": 175,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_HumorousElder",
        "voice_name": "Humorous Elder",
        "gender_hint": "unknown"
      },
      {
        "index": 176,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_EnergeticBoy",
        "voice_name": "Energetic Boy",
        "gender_hint": "male"
      },
      {
        "index": 177,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_WhimsicalGirl",
        "voice_name": "Whimsical Girl",
        "gender_hint": "female"
      },
      {
        "index": 178,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_StrictBoss",
        "voice_name": "Strict Boss",
        "gender_hint": "male"
      },
      {
        "index": 179,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_ReliableMan",
        "voice_name": "Reliable Man",
        "gender_hint": "male"
      },
      {
        "index": 180,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_SereneElder",
        "voice_name": "Serene Elder",
        "gender_hint": "unknown"
      },
      {
        "index": 181,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_AngryMan",
        "voice_name": "Angry Man",
        "gender_hint": "male"
      },
      {
        "index": 182,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_AssertiveQueen",
        "voice_name": "Assertive Queen",
        "gender_hint": "female"
      },
      {
        "index": 183,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_CaringGirlfriend",
        "voice_name": "Caring Girlfriend",
        "gender_hint": "female"
      },
      {
        "index": 184,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_PowerfulSoldier",
        "voice_name": "Powerful Soldier",
        "gender_hint": "unknown"
      },
      {
        "index": 185,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_PassionateWarrior",
        "voice_name": "Passionate Warrior",
        "gender_hint": "unknown"
      },
      {
        "index": 186,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_ChattyGirl",
        "voice_name": "Chatty Girl",
        "gender_hint": "female"
      },
      {
        "index": 187,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_RomanticHusband",
        "voice_name": "Romantic Husband",
        "gender_hint": "male"
      },
      {
)zv"
      R"zv(        "index": 188,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_CompellingGirl",
        "voice_name": "Compelling Girl",
        "gender_hint": "female"
      },
      {
        "index": 189,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_PowerfulVeteran",
        "voice_name": "Powerful Veteran",
        "gender_hint": "unknown"
      },
      {
        "index": 190,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_SensibleManager",
        "voice_name": "Sensible Manager",
        "gender_hint": "male"
      },
      {
        "index": 191,
        "language_zh": "西班牙文",
        "language_en": "Spanish",
        "language_boost": "Spanish",
        "voice_id": "Spanish_ThoughtfulLady",
        "voice_name": "Thoughtful Lady",
        "gender_hint": "female"
      }
    ],
    "Portuguese": [
      {
        "index": 192,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_SentimentalLady",
        "voice_name": "Sentimental Lady",
        "gender_hint": "female"
      },
      {
        "index": 193,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_BossyLeader",
        "voice_name": "Bossy Leader",
        "gender_hint": "male"
      },
      {
        "index": 194,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Wiselady",
        "voice_name": "Wiselady",
        "gender_hint": "female"
      },
      {
        "index": 195,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Strong-WilledBoy",
        "voice_name": "Strong-Willed Boy",
        "gender_hint": "male"
      },
      {
        "index": 196,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Deep-VoicedGentleman",
        "voice_name": "Deep-Voiced Gentleman",
        "gender_hint": "male"
      },
      {
        "index": 197,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_UpsetGirl",
        "voice_name": "Upset Girl",
        "gender_hint": "female"
      },
      {
        "index": 198,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_PassionateWarrior",
        "voice_name": "Passionate Warrior",
        "gender_hint": "unknown"
      },
      {
        "index": 199,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_AnimeCharacter",
        "voice_name": "Anime Character",
        "gender_hint": "unknown"
      },
      {
        "index": 200,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_ConfidentWoman",
        "voice_name": "Confident Woman",
        "gender_hint": "female"
      },
      {
        "index": 201,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_AngryMan",
        "voice_name": "Angry Man",
        "gender_hint": "male"
      },
      {
        "index": 202,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_CaptivatingStoryteller",
        "voice_name": "Captivating Storyteller",
        "gender_hint": "unknown"
      },
      {
        "index": 203,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Godfather",
        "voice_name": "Godfather",
        "gender_hint": "unknown"
      },
      {
        "index": 204,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_ReservedYoungMan",
        "voice_name": "Reserved Young Man",
        "gender_hint": "male"
      },
      {
        "index": 205,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_SmartYoungGirl",
        "voice_name": "Smart Young Girl",
        "gender_hint": "female"
      },
      {
        "index": 206,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Kind-heartedGirl",
        "voice_name": "Kind-hearted Girl",
        "gender_hint": "female"
      },
      {
        "index": 207,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Pompouslady",
        "voice_name": "Pompouslady",
        "gender_hint": "female"
      },
      {
        "index": 208,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Grinch",
        "voice_name": "Grinch",
        "gender_hint": "unknown"
      },
      {
        "index": 209,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Debator",
        "voice_name": "Debator",
        "gender_hint": "unknown"
      },
      {
        "index": 210,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_SweetGirl",
        "voice_name": "Sweet Girl",
        "gender_hint": "female"
      },
      {
        "index": 211,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_AttractiveGirl",
        "voice_name": "Attractive Girl",
        "gender_hint": "female"
      },
      {
        "index": 212,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_ThoughtfulMan",
        "voice_name": "Thoughtful Man",
        "gender_hint": "male"
      },
      {
        "index": 213,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_PlayfulGirl",
        "voice_name": "Playful Girl",
        "gender_hint": "female"
      },
      {
        "index": 214,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_GorgeousLady",
        "voice_name": "Gorgeous Lady",
        "gender_hint": "female"
      },
      {
        "index": 215,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_LovelyLady",
        "voice_name": "Lovely Lady",
        "gender_hint": "female"
      },
      {
        "index": 216,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_SereneWoman",
        "voice_name": "Serene Woman",
        "gender_hint": "female"
      },
      {
        "index": 217,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_SadTeen",
        "voice_name": "Sad Teen",
        "gender_hint": "unknown"
      },
      {
        "index": 218,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_MaturePartner",
        "voice_name": "Mature Partner",
        "gender_hint": "unknown"
      },
      {
        "index": 219,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Comedian",
        "voice_name": "Comedian",
        "gender_hint": "unknown"
      },
      {
        "index": 220,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_NaughtySchoolgirl",
        "voice_name": "Naughty Schoolgirl",
        "gender_hint": "female"
      },
      {
        "index": 221,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Narrator",
        "voice_name": "Narrator",
        "gender_hint": "unknown"
      },
      {
        "index": 222,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_ToughBoss",
        "voice_name": "Tough Boss",
        "gender_hint": "male"
      },
      {
        "index": 223,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Fussyhostess",
        "voice_name": "Fussyhostess",
        "gender_hint": "female"
      },
      {
        "index": 224,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Dramatist",
        "voice_name": "Dramatist",
        "gender_hint": "unknown"
      },
      {
        "index": 225,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Steadymentor",
        "voice_name": "Steadymentor",
        "gender_hint": "unknown"
      },
      {
        "index": 226,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Jovialman",
        "voice_name": "Jovialman",
        "gender_hint": "male"
      },
      {
        "index": 227,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_CharmingQueen",
        "voice_name": "Charming Queen",
        "gender_hint": "female"
      },
      {
        "index": 228,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_SantaClaus",
        "voice_name": "Santa Claus",
        "gender_hint": "unknown"
      },
      {
        "index": 229,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Rudolph",
        "voice_name": "Rudolph",
        "gender_hint": "unknown"
      },
      {
        "index": 230,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Arnold",
        "voice_name": "Arnold",
        "gender_hint": "unknown"
      },
      {
        "index": 231,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_CharmingSanta",
        "voice_name": "Charming Santa",
        "gender_hint": "unknown"
      },
      {
)zv"
      R"zv(        "index": 232,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_CharmingLady",
        "voice_name": "Charming Lady",
        "gender_hint": "female"
      },
      {
        "index": 233,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Ghost",
        "voice_name": "Ghost",
        "gender_hint": "unknown"
      },
      {
        "index": 234,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_HumorousElder",
        "voice_name": "Humorous Elder",
        "gender_hint": "unknown"
      },
      {
        "index": 235,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_CalmLeader",
        "voice_name": "Calm Leader",
        "gender_hint": "unknown"
      },
      {
        "index": 236,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_GentleTeacher",
        "voice_name": "Gentle Teacher",
        "gender_hint": "unknown"
      },
      {
        "index": 237,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_EnergeticBoy",
        "voice_name": "Energetic Boy",
        "gender_hint": "male"
      },
      {
        "index": 238,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_ReliableMan",
        "voice_name": "Reliable Man",
        "gender_hint": "male"
      },
      {
        "index": 239,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_SereneElder",
        "voice_name": "Serene Elder",
        "gender_hint": "unknown"
      },
      {
        "index": 240,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_GrimReaper",
        "voice_name": "Grim Reaper",
        "gender_hint": "unknown"
      },
      {
        "index": 241,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_AssertiveQueen",
        "voice_name": "Assertive Queen",
        "gender_hint": "female"
      },
      {
        "index": 242,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_WhimsicalGirl",
        "voice_name": "Whimsical Girl",
        "gender_hint": "female"
      },
      {
        "index": 243,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_StressedLady",
        "voice_name": "Stressed Lady",
        "gender_hint": "female"
      },
      {
        "index": 244,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_FriendlyNeighbor",
        "voice_name": "Friendly Neighbor",
        "gender_hint": "unknown"
      },
      {
        "index": 245,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_CaringGirlfriend",
        "voice_name": "Caring Girlfriend",
        "gender_hint": "female"
      },
      {
        "index": 246,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_PowerfulSoldier",
        "voice_name": "Powerful Soldier",
        "gender_hint": "unknown"
      },
      {
        "index": 247,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_FascinatingBoy",
        "voice_name": "Fascinating Boy",
        "gender_hint": "male"
      },
      {
        "index": 248,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_RomanticHusband",
        "voice_name": "Romantic Husband",
        "gender_hint": "male"
      },
      {
        "index": 249,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_StrictBoss",
        "voice_name": "Strict Boss",
        "gender_hint": "male"
      },
      {
        "index": 250,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_InspiringLady",
        "voice_name": "Inspiring Lady",
        "gender_hint": "female"
      },
      {
        "index": 251,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_PlayfulSpirit",
        "voice_name": "Playful Spirit",
        "gender_hint": "unknown"
      },
      {
        "index": 252,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_ElegantGirl",
        "voice_name": "Elegant Girl",
        "gender_hint": "female"
      },
      {
        "index": 253,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_CompellingGirl",
        "voice_name": "Compelling Girl",
        "gender_hint": "female"
      },
      {
        "index": 254,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_PowerfulVeteran",
        "voice_name": "Powerful Veteran",
        "gender_hint": "unknown"
      },
      {
        "index": 255,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_SensibleManager",
        "voice_name": "Sensible Manager",
        "gender_hint": "male"
      },
      {
        "index": 256,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_ThoughtfulLady",
        "voice_name": "Thoughtful Lady",
        "gender_hint": "female"
      },
      {
        "index": 257,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_TheatricalActor",
        "voice_name": "Theatrical Actor",
        "gender_hint": "unknown"
      },
      {
        "index": 258,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_FragileBoy",
        "voice_name": "Fragile Boy",
        "gender_hint": "male"
      },
      {
        "index": 259,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_ChattyGirl",
        "voice_name": "Chatty Girl",
        "gender_hint": "female"
      },
      {
        "index": 260,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_Conscientiousinstructor",
        "voice_name": "Conscientiousinstructor",
        "gender_hint": "unknown"
      },
      {
        "index": 261,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_RationalMan",
        "voice_name": "Rational Man",
        "gender_hint": "male"
      },
      {
        "index": 262,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_WiseScholar",
        "voice_name": "Wise Scholar",
        "gender_hint": "unknown"
      },
      {
        "index": 263,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_FrankLady",
        "voice_name": "Frank Lady",
        "gender_hint": "female"
      },
      {
        "index": 264,
        "language_zh": "葡萄牙文",
        "language_en": "Portuguese",
        "language_boost": "Portuguese",
        "voice_id": "Portuguese_DeterminedManager",
        "voice_name": "Determined Manager",
        "gender_hint": "male"
      }
    ],
    "French": [
      {
        "index": 265,
        "language_zh": "法文",
        "language_en": "French",
        "language_boost": "French",
        "voice_id": "French_Male_Speech_New",
        "voice_name": "Male Speech New",
        "gender_hint": "male"
      },
      {
        "index": 266,
        "language_zh": "法文",
        "language_en": "French",
        "language_boost": "French",
        "voice_id": "French_Female_News Anchor",
        "voice_name": "Patient Female Presenter",
        "gender_hint": "female"
      },
      {
        "index": 267,
        "language_zh": "法文",
        "language_en": "French",
        "language_boost": "French",
        "voice_id": "French_CasualMan",
        "voice_name": "Casual Man",
        "gender_hint": "male"
      },
      {
        "index": 268,
        "language_zh": "法文",
        "language_en": "French",
        "language_boost": "French",
        "voice_id": "French_MovieLeadFemale",
        "voice_name": "Movie Lead Female",
        "gender_hint": "female"
      },
      {
        "index": 269,
        "language_zh": "法文",
        "language_en": "French",
        "language_boost": "French",
        "voice_id": "French_FemaleAnchor",
        "voice_name": "Female Anchor",
        "gender_hint": "female"
      },
      {
        "index": 270,
        "language_zh": "法文",
        "language_en": "French",
        "language_boost": "French",
        "voice_id": "French_MaleNarrator",
        "voice_name": "Male Narrator",
        "gender_hint": "male"
      }
    ],
    "Indonesian": [
      {
        "index": 271,
        "language_zh": "印尼文",
        "language_en": "Indonesian",
        "language_boost": "Indonesian",
        "voice_id": "Indonesian_SweetGirl",
        "voice_name": "Sweet Girl",
        "gender_hint": "female"
      },
      {
        "index": 272,
        "language_zh": "印尼文",
        "language_en": "Indonesian",
        "language_boost": "Indonesian",
        "voice_id": "Indonesian_ReservedYoungMan",
        "voice_name": "Reserved Young Man",
        "gender_hint": "male"
      },
      {
        "index": 273,
        "language_zh": "印尼文",
        "language_en": "Indonesian",
        "language_boost": "Indonesian",
        "voice_id": "Indonesian_CharmingGirl",
        "voice_name": "Charming Girl",
        "gender_hint": "female"
      },
      {
        "index": 274,
        "language_zh": "印尼文",
        "language_en": "Indonesian",
        "language_boost": "Indonesian",
        "voice_id": "Indonesian_CalmWoman",
        "voice_name": "Calm Woman",
        "gender_hint": "female"
      },
      {
        "index": 275,
        "language_zh": "印尼文",
        "language_en": "Indonesian",
        "language_boost": "Indonesian",
        "voice_id": "Indonesian_ConfidentWoman",
        "voice_name": "Confident Woman",
        "gender_hint": "female"
      },
      {
)zv"
      R"zv(        "index": 276,
        "language_zh": "印尼文",
        "language_en": "Indonesian",
        "language_boost": "Indonesian",
        "voice_id": "Indonesian_CaringMan",
        "voice_name": "Caring Man",
        "gender_hint": "male"
      },
      {
        "index": 277,
        "language_zh": "印尼文",
        "language_en": "Indonesian",
        "language_boost": "Indonesian",
        "voice_id": "Indonesian_BossyLeader",
        "voice_name": "Bossy Leader",
        "gender_hint": "male"
      },
      {
        "index": 278,
        "language_zh": "印尼文",
        "language_en": "Indonesian",
        "language_boost": "Indonesian",
        "voice_id": "Indonesian_DeterminedBoy",
        "voice_name": "Determined Boy",
        "gender_hint": "male"
      },
      {
        "index": 279,
        "language_zh": "印尼文",
        "language_en": "Indonesian",
        "language_boost": "Indonesian",
        "voice_id": "Indonesian_GentleGirl",
        "voice_name": "Gentle Girl",
        "gender_hint": "female"
      }
    ],
    "German": [
      {
        "index": 280,
        "language_zh": "德文",
        "language_en": "German",
        "language_boost": "German",
        "voice_id": "German_FriendlyMan",
        "voice_name": "Friendly Man",
        "gender_hint": "male"
      },
      {
        "index": 281,
        "language_zh": "德文",
        "language_en": "German",
        "language_boost": "German",
        "voice_id": "German_SweetLady",
        "voice_name": "Sweet Lady",
        "gender_hint": "female"
      },
      {
        "index": 282,
        "language_zh": "德文",
        "language_en": "German",
        "language_boost": "German",
        "voice_id": "German_PlayfulMan",
        "voice_name": "Playful Man",
        "gender_hint": "male"
      }
    ],
    "Russian": [
      {
        "index": 283,
        "language_zh": "俄文",
        "language_en": "Russian",
        "language_boost": "Russian",
        "voice_id": "Russian_HandsomeChildhoodFriend",
        "voice_name": "Handsome Childhood Friend",
        "gender_hint": "unknown"
      },
      {
        "index": 284,
        "language_zh": "俄文",
        "language_en": "Russian",
        "language_boost": "Russian",
        "voice_id": "Russian_BrightHeroine",
        "voice_name": "Bright Heroine",
        "gender_hint": "female"
      },
      {
        "index": 285,
        "language_zh": "俄文",
        "language_en": "Russian",
        "language_boost": "Russian",
        "voice_id": "Russian_AmbitiousWoman",
        "voice_name": "Ambitious Woman",
        "gender_hint": "female"
      },
      {
        "index": 286,
        "language_zh": "俄文",
        "language_en": "Russian",
        "language_boost": "Russian",
        "voice_id": "Russian_ReliableMan",
        "voice_name": "Reliable Man",
        "gender_hint": "male"
      },
      {
        "index": 287,
        "language_zh": "俄文",
        "language_en": "Russian",
        "language_boost": "Russian",
        "voice_id": "Russian_CrazyQueen",
        "voice_name": "Crazy Queen",
        "gender_hint": "female"
      },
      {
        "index": 288,
        "language_zh": "俄文",
        "language_en": "Russian",
        "language_boost": "Russian",
        "voice_id": "Russian_PessimisticGirl",
        "voice_name": "Pessimistic Girl",
        "gender_hint": "female"
      },
      {
        "index": 289,
        "language_zh": "俄文",
        "language_en": "Russian",
        "language_boost": "Russian",
        "voice_id": "Russian_AttractiveGuy",
        "voice_name": "Attractive Guy",
        "gender_hint": "unknown"
      },
      {
        "index": 290,
        "language_zh": "俄文",
        "language_en": "Russian",
        "language_boost": "Russian",
        "voice_id": "Russian_Bad-temperedBoy",
        "voice_name": "Bad-tempered Boy",
        "gender_hint": "male"
      }
    ],
    "Italian": [
      {
        "index": 291,
        "language_zh": "意大利文",
        "language_en": "Italian",
        "language_boost": "Italian",
        "voice_id": "Italian_BraveHeroine",
        "voice_name": "Brave Heroine",
        "gender_hint": "unknown"
      },
      {
        "index": 292,
        "language_zh": "意大利文",
        "language_en": "Italian",
        "language_boost": "Italian",
        "voice_id": "Italian_Narrator",
        "voice_name": "Narrator",
        "gender_hint": "unknown"
      },
      {
        "index": 293,
        "language_zh": "意大利文",
        "language_en": "Italian",
        "language_boost": "Italian",
        "voice_id": "Italian_WanderingSorcerer",
        "voice_name": "Wandering Sorcerer",
        "gender_hint": "unknown"
      },
      {
        "index": 294,
        "language_zh": "意大利文",
        "language_en": "Italian",
        "language_boost": "Italian",
        "voice_id": "Italian_DiligentLeader",
        "voice_name": "Diligent Leader",
        "gender_hint": "unknown"
      }
    ],
    "Arabic": [
      {
        "index": 295,
        "language_zh": "阿拉伯文",
        "language_en": "Arabic",
        "language_boost": "Arabic",
        "voice_id": "Arabic_CalmWoman",
        "voice_name": "Calm Woman",
        "gender_hint": "female"
      },
      {
        "index": 296,
        "language_zh": "阿拉伯文",
        "language_en": "Arabic",
        "language_boost": "Arabic",
        "voice_id": "Arabic_FriendlyGuy",
        "voice_name": "Friendly Guy",
        "gender_hint": "unknown"
      }
    ],
    "Turkish": [
      {
        "index": 297,
        "language_zh": "土耳其文",
        "language_en": "Turkish",
        "language_boost": "Turkish",
        "voice_id": "Turkish_CalmWoman",
        "voice_name": "Calm Woman",
        "gender_hint": "female"
      },
      {
        "index": 298,
        "language_zh": "土耳其文",
        "language_en": "Turkish",
        "language_boost": "Turkish",
        "voice_id": "Turkish_Trustworthyman",
        "voice_name": "Trustworthyman",
        "gender_hint": "male"
      }
    ],
    "Ukrainian": [
      {
        "index": 299,
        "language_zh": "乌克兰文",
        "language_en": "Ukrainian",
        "language_boost": "Ukrainian",
        "voice_id": "Ukrainian_CalmWoman",
        "voice_name": "Calm Woman",
        "gender_hint": "female"
      },
      {
        "index": 300,
        "language_zh": "乌克兰文",
        "language_en": "Ukrainian",
        "language_boost": "Ukrainian",
        "voice_id": "Ukrainian_WiseScholar",
        "voice_name": "Wise Scholar",
        "gender_hint": "unknown"
      }
    ],
    "Dutch": [
      {
        "index": 301,
        "language_zh": "荷兰文",
        "language_en": "Dutch",
        "language_boost": "Dutch",
        "voice_id": "Dutch_kindhearted_girl",
        "voice_name": "kindhearted girl",
        "gender_hint": "female"
      },
      {
        "index": 302,
        "language_zh": "荷兰文",
        "language_en": "Dutch",
        "language_boost": "Dutch",
        "voice_id": "Dutch_bossy_leader",
        "voice_name": "bossy leader",
        "gender_hint": "male"
      }
    ],
    "Vietnamese": [
      {
        "index": 303,
        "language_zh": "越南文",
        "language_en": "Vietnamese",
        "language_boost": "Vietnamese",
        "voice_id": "Vietnamese_kindhearted_girl",
        "voice_name": "kindhearted girl",
        "gender_hint": "female"
      }
    ],
    "Thai": [
      {
        "index": 304,
        "language_zh": "泰文",
        "language_en": "Thai",
        "language_boost": "Thai",
        "voice_id": "Thai_male_1_sample8",
        "voice_name": "male 1 sample8",
        "gender_hint": "male"
      },
      {
        "index": 305,
        "language_zh": "泰文",
        "language_en": "Thai",
        "language_boost": "Thai",
        "voice_id": "Thai_male_2_sample2",
        "voice_name": "male 2 sample2",
        "gender_hint": "male"
      },
      {
        "index": 306,
        "language_zh": "泰文",
        "language_en": "Thai",
        "language_boost": "Thai",
        "voice_id": "Thai_female_1_sample1",
        "voice_name": "female 1 sample1",
        "gender_hint": "female"
      },
      {
        "index": 307,
        "language_zh": "泰文",
        "language_en": "Thai",
        "language_boost": "Thai",
        "voice_id": "Thai_female_2_sample2",
        "voice_name": "female 2 sample2",
        "gender_hint": "female"
      }
    ],
    "Polish": [
      {
        "index": 308,
        "language_zh": "波兰文",
        "language_en": "Polish",
        "language_boost": "Polish",
        "voice_id": "Polish_male_1_sample4",
        "voice_name": "male 1 sample4",
        "gender_hint": "male"
      },
      {
        "index": 309,
        "language_zh": "波兰文",
        "language_en": "Polish",
        "language_boost": "Polish",
        "voice_id": "Polish_male_2_sample3",
        "voice_name": "male 2 sample3",
        "gender_hint": "male"
      },
      {
        "index": 310,
        "language_zh": "波兰文",
        "language_en": "Polish",
        "language_boost": "Polish",
        "voice_id": "Polish_female_1_sample1",
        "voice_name": "female 1 sample1",
        "gender_hint": "female"
      },
      {
        "index": 311,
        "language_zh": "波兰文",
        "language_en": "Polish",
        "language_boost": "Polish",
        "voice_id": "Polish_female_2_sample3",
        "voice_name": "female 2 sample3",
        "gender_hint": "female"
      }
    ],
    "Romanian": [
      {
        "index": 312,
        "language_zh": "罗马尼亚文",
        "language_en": "Romanian",
        "language_boost": "Romanian",
        "voice_id": "Romanian_male_1_sample2",
        "voice_name": "male 1 sample2",
        "gender_hint": "male"
      },
      {
        "index": 313,
        "language_zh": "罗马尼亚文",
        "language_en": "Romanian",
        "language_boost": "Romanian",
        "voice_id": "Romanian_male_2_sample1",
        "voice_name": "male 2 sample1",
        "gender_hint": "male"
      },
      {
        "index": 314,
        "language_zh": "罗马尼亚文",
        "language_en": "Romanian",
        "language_boost": "Romanian",
        "voice_id": "Romanian_female_1_sample4",
        "voice_name": "female 1 sample4",
        "gender_hint": "female"
      },
      {
        "index": 315,
        "language_zh": "罗马尼亚文",
        "language_en": "Romanian",
        "language_boost": "Romanian",
        "voice_id": "Romanian_female_2_sample1",
        "voice_name": "female 2 sample1",
        "gender_hint": "female"
      }
    ],
    "Greek": [
      {
        "index": 316,
        "language_zh": "希腊文",
        "language_en": "Greek",
        "language_boost": "Greek",
        "voice_id": "greek_male_1a_v1",
        "voice_name": "male 1a v1",
        "gender_hint": "male"
      },
      {
        "index": 317,
        "language_zh": "希腊文",
        "language_en": "Greek",
        "language_boost": "Greek",
        "voice_id": "Greek_female_1_sample1",
        "voice_name": "female 1 sample1",
        "gender_hint": "female"
      },
      {
        "index": 318,
        "language_zh": "希腊文",
        "language_en": "Greek",
        "language_boost": "Greek",
        "voice_id": "Greek_female_2_sample3",
        "voice_name": "female 2 sample3",
        "gender_hint": "female"
      }
    ],
    "Czech": [
      {
        "index": 319,
        "language_zh": "捷克文",
        "language_en": "Czech",
        "language_boost": "Czech",
        "voice_id": "czech_male_1_v1",
        "voice_name": "male 1 v1",
        "gender_hint": "male"
      },
      {
        "index": 320,
        "language_zh": "捷克文",
        "language_en": "Czech",
        "language_boost": "Czech",
        "voice_id": "czech_female_5_v7",
)zv"
      R"zv(        "voice_name": "female 5 v7",
        "gender_hint": "female"
      },
      {
        "index": 321,
        "language_zh": "捷克文",
        "language_en": "Czech",
        "language_boost": "Czech",
        "voice_id": "czech_female_2_v2",
        "voice_name": "female 2 v2",
        "gender_hint": "female"
      }
    ],
    "Finnish": [
      {
        "index": 322,
        "language_zh": "芬兰文",
        "language_en": "Finnish",
        "language_boost": "Finnish",
        "voice_id": "finnish_male_3_v1",
        "voice_name": "male 3 v1",
        "gender_hint": "male"
      },
      {
        "index": 323,
        "language_zh": "芬兰文",
        "language_en": "Finnish",
        "language_boost": "Finnish",
        "voice_id": "finnish_male_1_v2",
        "voice_name": "male 1 v2",
        "gender_hint": "male"
      },
      {
        "index": 324,
        "language_zh": "芬兰文",
        "language_en": "Finnish",
        "language_boost": "Finnish",
        "voice_id": "finnish_female_4_v1",
        "voice_name": "female 4 v1",
        "gender_hint": "female"
      }
    ],
    "Hindi": [
      {
        "index": 325,
        "language_zh": "印地文",
        "language_en": "Hindi",
        "language_boost": "Hindi",
        "voice_id": "hindi_male_1_v2",
        "voice_name": "male 1 v2",
        "gender_hint": "male"
      },
      {
        "index": 326,
        "language_zh": "印地文",
        "language_en": "Hindi",
        "language_boost": "Hindi",
        "voice_id": "hindi_female_2_v1",
        "voice_name": "female 2 v1",
        "gender_hint": "female"
      },
      {
        "index": 327,
        "language_zh": "印地文",
        "language_en": "Hindi",
        "language_boost": "Hindi",
        "voice_id": "hindi_female_1_v2",
        "voice_name": "News Anchor",
        "gender_hint": "female"
      }
    ]
  }
}
)zv";
  return kDocument;
}

}  // namespace zarvo

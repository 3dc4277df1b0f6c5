// SSB voice tools: transmit chain, receive monitor, noise blanker and reduction, recorder and keyer.
export { NoiseBlanker } from "./nb";
export { NoiseReduction, nrFrameLen } from "./nr";
export { RecRing, liftQuiet, recFileName, REC_SECONDS } from "./ring";
export { rsWav } from "./wav";
export { Keyer, checkSlot, RS_MAX_REC, RS_LOOP_MAX_MIN, type Slot, type KeyerDeps } from "./keyer";
export {
  voBuildChain, applyChain, chainParams, ceilingCurve, parseEq, loadEq, saveEq, eqGains, eqMove, EQ_PROFILES, EQ_FREQS,
  VO_MAX_PTT_MS, type ChainNodes, type ChainSettings, type EqState, type EqProf,
} from "./chain";
export { TalkKey, TAIL_MS, type TalkDeps, type TalkPath } from "./talk";
export {
  registerVoice, voEnable, voPress, voRelease, voApplySettings, voOpenMic, voStartMonitor, voStopMonitor, monApply, nbApply,
  nrApply, rxRecSave, voDialogOpening, setVoiceQso, voUserTuning, voice, voTest, voKeyed, setMicSource,
} from "./page";
export { nbCreateNode, nrCreateNode } from "./worklet";

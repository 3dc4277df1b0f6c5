// Wires the subsystems of the application page together.
import "./style.css";
import { registerCat } from "./cat";
import { registerClock } from "./clock";
import { registerShell, runStart } from "./shell";

registerShell();
registerCat();
registerClock();
runStart();

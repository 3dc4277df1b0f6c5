// Runs before the application: the fake serial is in place when the page starts.
import { installFakeSerial } from "../fake-serial";

(window as unknown as { fake: unknown }).fake = installFakeSerial();
